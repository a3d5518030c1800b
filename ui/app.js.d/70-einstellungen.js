// The settings drawer: the working copy `draft` of the settings, its
// controls, Save (which also confirms a new project's settings), the camera
// list and deleting the open project. Nothing reaches the back end before
// Save; closing the drawer drops the working copy.

const HASH_ZEILE = '#cfgHashes input[type="checkbox"]';

// The folder-structure field of the drawer; its examples follow the working copy.
function cfgKontext() {
  const d = draft || {};
  return {
    projekt: d.production || '',
    benennung: d.benennung || 'operator',
    platte_a: d.dest_a || '',
    platten_b: Array.isArray(d.backups) ? d.backups : [],
  };
}
let drawerOrdner = null;
function cfgFeld() {
  if (!drawerOrdner) drawerOrdner = ordnerFeld('cfg', cfgKontext);
  return drawerOrdner;
}

// Linux follows the Windows branch of the page: no Final Cut there.
function ohneFinalCut() {
  return !!state && (state.plattform === 'windows' || state.plattform === 'linux');
}

function nachKamera() {
  return !!(state && state.config && state.config.benennung === 'camera');
}

function zeigeBenennung() {
  const wert = (draft && draft.benennung) || 'operator';
  for (const chip of $('cfgBenennung').querySelectorAll('button[data-value]')) {
    chipWaehlen(chip, chip.dataset.value === wert);
  }
  for (const e of document.querySelectorAll('.benennung-wort')) e.textContent = wert === 'camera' ? 'camera' : 'operator';
}

function zeigeLogo() {
  const logo = (draft && draft.bericht_logo) || '';
  $('cfgLogo').textContent = logo ? logo.split(/[/\\]/).pop() : 'No logo';
  $('cfgLogo').title = logo;
  $('cfgLogoWeg').hidden = !logo;
}

function showPaths() {
  $('cfgError').hidden = true;
  $('cfgA').textContent = draft.dest_a ? pfad(draft.dest_a) : 'not selected';
  const box = $('cfgBackups');
  box.replaceChildren();
  if (!draft.backups.length) {
    box.append(neu('p', 'empty-b', 'No backup drive – ovrel will ask before saving.'));
  }
  draft.backups.forEach((b, i) => {
    const zeile = neu('div', 'pick');
    const weg = neu('button', 'ghost', 'Remove');
    weg.title = 'Remove this backup drive';
    weg.addEventListener('click', () => {
      draft.backups = draft.backups.filter((_, j) => j !== i);
      showPaths();
    });
    zeile.append(neu('code', null, pfad(b)), weg);
    box.append(zeile);
  });
  plattenKnoepfe('cfgA', (wurzel) => { draft.dest_a = wurzel; showPaths(); });
  plattenKnoepfe('cfgB', (wurzel) => { backupHinzu(wurzel); });
}

function backupHinzu(p) {
  if (!p || draft.backups.includes(p)) return;
  draft.backups.push(p);
  showPaths();
}

function openSettings() {
  const cfg = (state && state.config) || {};
  draft = Object.assign({}, cfg, {backups: Array.isArray(cfg.backups) ? cfg.backups.slice() : []});
  const offen = projektOffen();
  $('cfgProjekt').hidden = !offen;
  $('cfgLoeschen').hidden = !offen;
  $('cfgProduction').value = draft.production || '';
  // A name longer than the field is read whole when pointed at.
  $('cfgProduction').title = draft.production || '';
  zeigeBenennung();
  const feld = cfgFeld();
  if (feld) feld.setzen(draft.ordner);

  $('cfgFinalCut').checked = draft.final_cut === true;
  $('cfgSchnitt').checked = draft.schnitt_xml === true;
  $('cfgEject').checked = draft.auswerfen === true;
  $('cfgNotify').checked = draft.notifications === true;
  $('cfgTonSync').checked = draft.ton_sync !== false;
  tonSyncZeigen();
  $('cfgSync').checked = draft.sync !== false;

  zeigeLogo();
  $('cfgNotiz').value = draft.bericht_notiz || '';
  $('cfgNotiz').hidden = !offen;

  const gewaehlt = new Set(Array.isArray(draft.pruefsummen) ? draft.pruefsummen : []);
  if (draft.sha256 === true) gewaehlt.add('sha256');
  for (const box of document.querySelectorAll(HASH_ZEILE)) box.checked = gewaehlt.has(box.value);

  ($('cfgFinalCutZeile') || $('cfgFinalCut').closest('label')).hidden = ohneFinalCut();
  for (const e of document.querySelectorAll('.nur-final-cut')) e.hidden = ohneFinalCut();
  showPaths();
  renderFrameio();
  renderCompanion();

  $('cfgError').hidden = true;
  const wartet = offen && !state.bestaetigt;
  $('cfgPruefen').hidden = !wartet;
  $('cfgSave').textContent = wartet ? 'Start backing up' : 'Save';
  $('drawer').hidden = false;
  $('drawer').scrollTop = 0;  // a fresh start shows the head and the confirmation note
  renderCameras();
}

function speicherFehler(e) {
  $('cfgError').textContent = fehlerText(e);
  $('cfgError').hidden = false;
}

async function einstellungenSpeichern() {
  $('cfgError').hidden = true;  // an old error does not stand beside the next question
  const offen = projektOffen();
  draft.production = $('cfgProduction').value.trim();
  draft.benennung = draft.benennung || 'operator';
  const feld = cfgFeld();
  if (feld) draft.ordner = feld.wert();
  draft.final_cut = $('cfgFinalCut').checked;
  draft.schnitt_xml = $('cfgSchnitt').checked;
  // Off and locked while nothing it hands clips to is on: the choice made before stays.
  if (!$('cfgTonSync').disabled) draft.ton_sync = $('cfgTonSync').checked;
  draft.frameio = $('cfgFrameio').checked;
  draft.sync = $('cfgSync').checked;
  draft.auswerfen = $('cfgEject').checked;
  if (offen) draft.bericht_notiz = $('cfgNotiz').value;
  draft.pruefsummen = Array.from(document.querySelectorAll(HASH_ZEILE)).filter((b) => b.checked).map((b) => b.value);
  draft.sha256 = false;
  const warAn = !!(state.config && state.config.notifications);
  draft.notifications = $('cfgNotify').checked;

  if (offen && draft.dest_a && !draft.backups.length) {
    const weiter = await ask({
      eyebrow: 'No backup selected',
      title: 'Back up without a second copy?',
      text: 'ovrel will make one verified copy on the main drive only. If that drive fails, the footage is gone. Tiles turn amber instead of green.',
      yes: 'Continue without backup',
      no: 'Choose backup',
      safe: true,
    });
    if (!weiter) return;
  }
  const bisher = (state.config && state.config.production) || '';
  const gewechselt = bisher !== '' && bisher !== draft.production;
  if (gewechselt) {
    const start = await ask({
      title: `Start new production “${draft.production}”?`,
      text: 'Card numbers start at 01 for this production.',
      yes: 'Start',
    });
    if (!start) return;
  }
  if (draft.production && draft.production !== bisher && !draft.notifications) {
    draft.notifications = await ask({
      eyebrow: 'Notifications',
      title: 'Turn on notifications?',
      text: 'ovrel lets you know when a card is verified, a new camera needs a name, or something goes wrong – even when ovrel is in the background.',
      yes: 'Turn on',
      no: 'Not now',
    });
  }

  try {
    await befehl('set_config', {cfg: draft});
    if (state.projekt_offen && !state.bestaetigt) await befehl('projekt_bestaetigen');
  } catch (e) {
    speicherFehler(e);
    return;
  }
  if (draft.notifications && !warAn) befehl('mitteilung_test').catch(() => {});
  $('drawer').hidden = true;
  if (gewechselt) cards.clear();
  await refresh();
  if (gewechselt) {
    location.reload();
    return;
  }
  render();
  toast('Saved');
}

// Sound sync works on the editing XML: while that is off, it is shown off and
// can't be changed.
function tonSyncZeigen() {
  const an = $('cfgSchnitt').checked;
  const box = $('cfgTonSync');
  box.disabled = !an;
  box.checked = an && draft.ton_sync !== false;
}

// ---- cameras ----

async function renderCameras() {
  let liste;
  try {
    liste = await befehl('list_cameras');
  } catch (e) {
    return;
  }
  const box = $('cameras');
  box.replaceChildren();
  if (!Array.isArray(liste) || !liste.length) {
    box.append(neu('p', 'muted', 'No cameras yet.'));
    return;
  }
  for (const k of liste) box.append(kameraZeile(k));
}

function kameraZeile(k) {
  const zeile = neu('div', 'camera');
  const name = neu('input');
  name.value = k.operator || '';
  name.autocomplete = 'off';
  name.spellcheck = false;
  const geraet = k.audio ? 'recorder' : 'camera';
  name.setAttribute('aria-label', `${nachKamera() ? 'Name' : k.audio ? 'Sound mixer' : 'Operator'} for ${k.label || `this ${geraet}`}`);
  name.addEventListener('change', () => {
    befehl('update_camera', {key: k.key, name: name.value}).then(() => {
      refresh().catch(() => {});
      toast(nachKamera() ? 'Camera name updated' : 'Operator updated');
    }, () => {});
  });
  const weg = neu('button', 'ghost icon', '✕');
  weg.title = `Forget ${geraet}`;
  weg.setAttribute('aria-label', `Forget ${k.label || `this ${geraet}`}`);
  weg.addEventListener('click', async () => {
    const ja = await ask({
      title: `Forget ${geraet} “${k.label || ''}”?`,
      text: nachKamera() ? `Next time ovrel will ask again what this ${geraet} is called.`
        : `Next time ovrel will ask again who ${k.audio ? 'records sound' : 'shoots'} with it.`,
      yes: 'Forget',
    });
    if (!ja) return;
    try {
      await befehl('update_camera', {key: k.key, name: null});
    } catch (e) {
      return;
    }
    renderCameras();
    refresh().catch(() => {});
  });
  zeile.append(name, weg, neu('div', 'label', k.label || ''));
  return zeile;
}

// ---- deleting the open project ----

let loeschName = '';

// A standing of a card (log/kartenstand.h) as the delete dialog counts it.
const STAND_WORTE = {
  verifiziert: 'saved and verified',
  nicht_auf_medium: 'copied, not verified on the medium',
  beanstandet: 'changed on a drive',
  unterbrochen: 'interrupted',
  fehler: 'failed',
  laeuft: 'being copied',
  teils_gelesen: 'not read whole in the card log',
};

// What goes with the card log: every entry, counted by its standing. "2 cards
// saved and verified · 6.9 MB" for one standing; "3 cards – 1 saved and
// verified (6.9 MB) · 2 failed" for more; "no cards yet" for none.
function kartenlogText(kartenlog) {
  const teile = (Array.isArray(kartenlog) ? kartenlog : []).filter((z) => z && Number(z.karten) > 0);
  if (!teile.length) return 'no cards yet';
  const wort = (z) => (Object.prototype.hasOwnProperty.call(STAND_WORTE, z.stand) ? STAND_WORTE[z.stand]
                                                                                   : 'in another state');
  const n = (z) => Number(z.karten);
  const b = (z) => Number(z.bytes) || 0;
  if (teile.length === 1) {
    const z = teile[0];
    return `${n(z)} ${n(z) === 1 ? 'card' : 'cards'} ${wort(z)}` + (b(z) ? ` · ${size(b(z))}` : '');
  }
  const alle = teile.reduce((summe, z) => summe + n(z), 0);
  return `${alle} cards – ` + teile.map((z) => `${n(z)} ${wort(z)}` + (b(z) ? ` (${size(b(z))})` : '')).join(' · ');
}

async function loeschenOeffnen() {
  const name = (state && state.config && state.config.production) || '';
  if (!name) return;
  const liste = await ladeProjekte();
  const p = (Array.isArray(liste) ? liste : []).find((x) => x && x.name === name);
  loeschName = name;
  $('delProjName').textContent = name;
  $('delProjKarten').textContent = kartenlogText(p ? p.kartenlog : null);
  $('delProjInput').value = '';
  $('delProjYes').disabled = true;
  $('delProj').hidden = false;
  $('delProjInput').focus();
}

function loeschenBestaetigt() {
  return $('delProjInput').value.trim() === 'DELETE';
}

async function projektLoeschen() {
  if (!loeschenBestaetigt()) return;
  const name = loeschName;
  try {
    await befehl('projekt_loeschen', {name});
  } catch (e) {
    fehlerToast(e);
    return;
  }
  $('delProj').hidden = true;
  $('drawer').hidden = true;
  for (const [id, k] of Array.from(cards)) if (k.history) cards.delete(id);
  await refresh();
  toast(`“${name}” deleted – your files on the drives are untouched`);
}

// ---- wiring ----

$('settingsBtn').addEventListener('click', () => openSettings());
$('cfgSchnitt').addEventListener('change', tonSyncZeigen);
$('cfgTonSync').addEventListener('change', () => { draft.ton_sync = $('cfgTonSync').checked; });
$('drawerClose').addEventListener('click', () => { $('drawer').hidden = true; });
// A changed field takes the drawer's error line with it.
for (const art of ['input', 'change']) $('drawer').addEventListener(art, () => { $('cfgError').hidden = true; });
$('cfgSave').addEventListener('click', () => {
  einstellungenSpeichern().catch((e) => speicherFehler(e));
});
for (const chip of $('cfgBenennung').querySelectorAll('button[data-value]')) {
  chip.addEventListener('click', () => {
    draft.benennung = chip.dataset.value;
    zeigeBenennung();
    const feld = cfgFeld();
    if (feld) feld.aktualisieren();
  });
}
$('drawer').querySelector('[data-pick="a"]').addEventListener('click', async () => {
  const p = await ordnerWaehlen({title: 'Choose folder'}).catch(() => null);
  if (typeof p !== 'string' || !p) return;
  draft.dest_a = p;
  showPaths();
});
$('cfgAddB').addEventListener('click', async () => {
  const p = await ordnerWaehlen({title: 'Choose backup folder'}).catch(() => null);
  if (typeof p === 'string') backupHinzu(p);
});
$('cfgLogoWahl').addEventListener('click', async () => {
  const p = await dateiWaehlen({
    directory: false,
    multiple: false,
    title: 'Choose your logo',
    filters: [{name: 'Logo', extensions: ['png', 'jpg', 'jpeg', 'svg']}],
  }).catch(() => null);
  if (typeof p !== 'string' || !p) return;
  draft.bericht_logo = p;
  zeigeLogo();
});
$('cfgLogoWeg').addEventListener('click', () => {
  draft.bericht_logo = '';
  zeigeLogo();
});
$('cfgDelete').addEventListener('click', () => { loeschenOeffnen().catch((e) => fehlerToast(e)); });
$('delProjInput').addEventListener('input', () => { $('delProjYes').disabled = !loeschenBestaetigt(); });
$('delProjInput').addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && !$('delProjYes').disabled) $('delProjYes').click();
});
$('delProjNo').addEventListener('click', () => { $('delProj').hidden = true; });
$('delProjYes').addEventListener('click', () => { projektLoeschen().catch((e) => fehlerToast(e)); });
