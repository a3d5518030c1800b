// The projects overview, opening a project, the New project dialog with its
// drive quick picks, and the Choose project dialog for a card that waits.
// Names, paths and labels from the back end are set as plain text only.

const np = {dest_a: '', backups: [], benennung: 'operator'};  // the New project dialog's values
let npLaeuft = false;  // a Create project is under way

const npOrdner = ordnerFeld('np', () => ({
  projekt: $('npName').value.trim() || 'Project',
  benennung: np.benennung,
  platte_a: np.dest_a,
  platten_b: np.backups,
}));

const kartenWort = (n) => (n === 1 ? 'card' : 'cards');

// What a project holds: its cards saved and verified, and apart from them
// those a drive check found changed since and those copied but not verified
// on their medium (neither is counted as saved, but the project isn't
// without cards). Empty for none.
function projektKartenText(p) {
  const geaendert = Number(p.geaendert) || 0;
  const ungeprueft = Number(p.ungeprueft) || 0;
  const teile = [];
  if (p.karten) teile.push(`${p.karten} ${kartenWort(p.karten)} · ${size(p.bytes || 0)}`);
  if (geaendert) teile.push(`${geaendert} ${kartenWort(geaendert)} changed on a drive`);
  if (ungeprueft) teile.push(`${ungeprueft} ${kartenWort(ungeprueft)} copied, not verified on the medium`);
  // Entries the card log held with a field it couldn't read vouch for no card.
  const teils = (Array.isArray(p.kartenlog) ? p.kartenlog : []).find((z) => z && z.stand === 'teils_gelesen');
  const teilsZahl = teils ? Number(teils.karten) || 0 : 0;
  if (teilsZahl) teile.push(`${teilsZahl} ${kartenWort(teilsZahl)} not read whole in the card log`);
  return teile.join(' · ');
}

// When a project last had a card: "Last backup" once a card was saved,
// "Last copy" when its cards were only copied, else "Created".
function projektZeitWort(p) {
  if (p.karten || Number(p.geaendert)) return 'Last backup';
  return Number(p.ungeprueft) ? 'Last copy' : 'Created';
}

async function ladeProjekte() {
  const liste = await befehl('projekte');
  projektListe = Array.isArray(liste) ? liste : [];
  return projektListe;
}

// A project's drive by the label recorded for it (so also while it is
// unplugged), else as `laufwerk` names it.
function projektLaufwerk(p, pfad) {
  const etikett = p.etiketten && pfad ? p.etiketten[pfad] : null;
  return typeof etikett === 'string' && etikett.trim() ? etikett : laufwerk(pfad || '');
}

// How a project's drive stands now: unplugged, another drive at its place, or there.
function laufwerkStand(p, pfadText) {
  if (Array.isArray(p.fremd) && p.fremd.includes(pfadText)) return 'other drive connected';
  if (Array.isArray(p.fehlen) && p.fehlen.includes(pfadText)) return 'not connected';
  if (pfadText === p.dest_a && !p.erreichbar) return 'not connected';
  return '';
}

// A drive named by its label, and marked in amber (the class `klasse`) when it isn't there.
// Where another drive is at its place, a drive without a recorded label is
// named by the folder it is mounted at, not by the other drive's label.
function laufwerkMitStand(p, pfadText, klasse) {
  const stand = laufwerkStand(p, pfadText);
  const etikett = p.etiketten && p.etiketten[pfadText];
  const name = stand === 'other drive connected' && !(typeof etikett === 'string' && etikett.trim())
    ? plattenWurzel(pfadText).split('/').filter((t) => t).pop() || pfadText : projektLaufwerk(p, pfadText);
  return stand ? neu('span', klasse || 'off', `${name} · ${stand}`) : name;
}

// The drive line of a project: the main drive, then the backups, each marked when it isn't there.
function projektPlatten(p) {
  const zeile = neu('div', 'drives');
  zeile.append(laufwerkMitStand(p, p.dest_a));
  const b = p.backups || [];
  if (!b.length) zeile.append(' · no backup');
  b.forEach((x, i) => zeile.append(i ? ', ' : ' → ', laufwerkMitStand(p, x)));
  return zeile;
}

function projektKarte(p, erste) {
  const b = neu('button', erste ? 'project last' : 'project');
  b.type = 'button';
  const karten = projektKartenText(p);
  const meta = neu('div', 'meta', p.laedt ? 'Reading the card log …' : karten || 'No cards yet');
  if (p.zuletzt && !p.laedt) meta.append(neu('br'), `${projektZeitWort(p)} ${datum(p.zuletzt)}`);
  b.append(neu('div', 'k', erste ? 'Last used' : 'Project'), neu('div', 'name', p.name), meta, projektPlatten(p));
  b.addEventListener('click', () => projektOeffnen(p.name));
  return b;
}

// Of overlapping redraws, the one whose answer came last stands.
async function renderProjekte() {
  let liste;
  try {
    liste = await ladeProjekte();
  } catch (e) {
    fehlerToast(e);
    liste = [];
  }
  const karten = liste.map((p, i) => projektKarte(p, i === 0));
  const anlegen = neu('button', 'project neu');
  anlegen.type = 'button';
  anlegen.append(neu('span', 'plus', '+'), neu('span', '', liste.length ? 'New project' : 'Create your first project'));
  anlegen.addEventListener('click', neuesProjekt);
  $('projectGrid').replaceChildren(...karten, anlegen);
}

async function projektOeffnen(name) {
  try {
    await befehl('projekt_oeffnen', {name});
  } catch (e) {
    fehlerToast(e);
    return;
  }
  await projektGeoeffnet();
}

// After a project was opened or created: the tiles of the one before go
// (cards still running stay), its history comes in, and settings that still
// wait for confirmation open.
async function projektGeoeffnet() {
  wartetAufProjekt = false;
  $('chooseProj').hidden = true;
  kachelnAufraeumen();
  try {
    await refresh();
  } catch (e) {
    fehlerToast(e);
    return;
  }
  ladeVerlauf();
  render();
  if (state.projekt_offen && !state.bestaetigt) openSettings();
}

// ---- New project ----

function neuesProjekt() {
  const vorbild = projektListe[0];
  // An unplugged drive is not proposed.
  const da = (x) => x && laufwerkStand(vorbild, x) !== 'not connected';
  np.dest_a = vorbild && da(vorbild.dest_a) ? plattenWurzel(vorbild.dest_a) : '';
  np.backups = [];
  for (const b of (vorbild && vorbild.backups) || []) {
    if (!da(b)) continue;
    const w = plattenWurzel(b);
    if (w && !np.backups.includes(w)) np.backups.push(w);
  }
  np.benennung = (state && state.config && state.config.benennung) || 'operator';
  $('npName').value = '';
  $('npError').hidden = true;
  npOrdner.setzen(vorbild ? vorbild.ordner : '');
  zeigeNp();
  $('newProj').hidden = false;
  // It opens at its top, wherever it was scrolled to last time.
  $('newProj').scrollTop = 0;
  $('newProj').querySelector('.dialog').scrollTop = 0;
}

// A changed field takes its error line with it.
function npNeuGezeichnet() {
  $('npError').hidden = true;
  zeigeNp();
  npOrdner.aktualisieren();
}

function zeigeNp() {
  $('npA').textContent = np.dest_a ? pfad(np.dest_a) : 'not selected';
  const liste = $('npBackups');
  if (!np.backups.length) {
    liste.replaceChildren(neu('p', 'empty-b', 'No backup drive yet.'));
  } else {
    liste.replaceChildren(...np.backups.map((b) => {
      const zeile = neu('div', 'pick');
      const weg = neu('button', 'ghost', 'Remove');
      weg.type = 'button';
      weg.title = 'Remove this backup drive';
      weg.addEventListener('click', () => {
        np.backups = np.backups.filter((x) => x !== b);
        npNeuGezeichnet();
      });
      zeile.append(neu('code', '', pfad(b)), weg);
      return zeile;
    }));
  }
  for (const chip of $('npBenennung').querySelectorAll('button[data-value]')) {
    chipWaehlen(chip, chip.dataset.value === np.benennung);
  }
  plattenKnoepfe('npA', (wurzel) => {
    np.dest_a = wurzel;
    npNeuGezeichnet();
  });
  plattenKnoepfe('npB', (wurzel) => {
    if (!np.backups.includes(wurzel)) np.backups.push(wurzel);
    npNeuGezeichnet();
  });
}

function npSchliessen() {
  baumVerbergen(npOrdner);
  $('newProj').hidden = true;
}

function npFehler(text) {
  $('npError').textContent = text;
  $('npError').hidden = false;
}

async function npAnlegen() {
  if (npLaeuft) return;
  const name = $('npName').value.trim();
  $('npError').hidden = true;
  if (!name) return npFehler('Please name the project');
  if (!np.dest_a) return npFehler('Please choose a main drive');
  npLaeuft = true;
  try {
    if (!np.backups.length) {
      const weiter = await ask({
        eyebrow: 'No backup selected',
        title: 'Back up without a second copy?',
        text: 'ovrel will make one verified copy on the main drive only. If that drive fails, the footage is gone. ' +
              'Tiles turn amber instead of green.',
        yes: 'Continue without backup',
        no: 'Choose backup',
        safe: true,
      });
      if (!weiter) return;
    }
    const projekt = {name, dest_a: np.dest_a, backups: [...np.backups], benennung: np.benennung,
                     ordner: npOrdner.wert(), angelegt: ''};
    try {
      await befehl('projekt_anlegen', {projekt});
    } catch (e) {
      npFehler(fehlerText(e));
      return;
    }
    npSchliessen();
    toast(`Project “${name}” created`);
    await projektGeoeffnet();
  } finally {
    npLaeuft = false;
  }
}

// The native folder picker for one folder; a cancel or a failure gives null.
async function einenOrdnerWaehlen(titel) {
  try {
    const wahl = await ordnerWaehlen({title: titel});
    return typeof wahl === 'string' && wahl ? wahl : null;
  } catch (e) {
    fehlerToast(e);
    return null;
  }
}

// ---- Drive quick picks ----

// True when the path `p` is the drive root `wurzel` or lies on it.
function liegtAuf(p, wurzel) {
  if (!p || !wurzel) return false;
  if (p === wurzel || p.startsWith(`${wurzel}\\`)) return true;
  return p.startsWith(/[/\\]$/.test(wurzel) ? wurzel : `${wurzel}/`);
}

// The connected drives under a Choose button, except those that already hold a
// destination of the values being edited. `wo` is "npA", "npB", "cfgA" or "cfgB".
async function plattenKnoepfe(wo, waehlen) {
  const box = document.querySelector(`[data-platten="${wo}"]`);
  if (!box) return;
  let liste;
  try {
    liste = await befehl('platten');
  } catch (e) {
    liste = [];
  }
  liste = Array.isArray(liste) ? liste : [];
  plattenMerken(liste);
  const werte = wo.startsWith('cfg') ? draft || {} : np;
  const belegt = [werte.dest_a, ...(werte.backups || [])].filter((p) => p).map(String);
  const gezeigt = liste.filter((d) => d && typeof d.pfad === 'string' && !belegt.some((p) => liegtAuf(p, d.pfad)));
  // Two drives of the same name are told apart by where they are mounted.
  const name = (d) => d.name || d.pfad;
  const doppelt = (d) => gezeigt.filter((x) => name(x) === name(d)).length > 1;
  box.replaceChildren(...gezeigt
    .map((d) => {
      const frei = d.frei === null || d.frei === undefined ? '' : ` · ${size(d.frei)} free`;
      const b = neu('button', 'ghost klein', `${name(d)}${doppelt(d) && d.name ? ` · ${d.pfad}` : ''}${frei}`);
      b.type = 'button';
      b.title = d.pfad;
      b.addEventListener('click', () => waehlen(d.pfad));
      return b;
    }));
}

// ---- Choose project ----

async function projektWaehlen(payload) {
  wartetAufProjekt = true;
  $('cpLabel').textContent = (payload && payload.label) || 'Card';
  let liste;
  try {
    liste = await ladeProjekte();
  } catch (e) {
    liste = [];
  }
  if (!liste.length) {
    $('cpList').replaceChildren(neu('p', 'muted', 'No projects yet – create one for this card.'));
  } else {
    $('cpList').replaceChildren(...liste.slice(0, 8).map((p) => {
      const b = neu('button', '', p.name);
      b.type = 'button';
      const stand = laufwerkStand(p, p.dest_a);
      const karten = projektKartenText(p);
      const mehr = (karten ? `${karten} · ` : '') + projektLaufwerk(p, p.dest_a) +
                   (stand ? ` · ${stand}` : '');
      b.append(neu('small', 'muted', mehr));
      b.addEventListener('click', () => projektOeffnen(p.name));
      return b;
    }));
  }
  // While New project is open for this card, Choose project waits behind it
  // and comes back if that is cancelled.
  if (wartetAufProjekt && $('newProj').hidden) $('chooseProj').hidden = false;
}

async function projektwahlSpaeter() {
  try {
    await befehl('projektwahl_abbrechen');
  } catch (e) {
    fehlerToast(e);
    return;
  }
  wartetAufProjekt = false;
  $('chooseProj').hidden = true;
  for (const [id, k] of [...cards]) {
    if (k.state === 'choose') cards.delete(id);
  }
  render();
}

// ---- Wiring ----

$('newProject').addEventListener('click', neuesProjekt);
$('npCancel').addEventListener('click', () => {
  npSchliessen();
  if (wartetAufProjekt) $('chooseProj').hidden = false;
});
$('npOk').addEventListener('click', npAnlegen);
$('npName').addEventListener('input', () => {
  $('npError').hidden = true;
  npOrdner.aktualisieren();
});
$('npName').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    $('npOk').click();
  }
});
for (const chip of $('npBenennung').querySelectorAll('button[data-value]')) {
  chip.addEventListener('click', () => {
    np.benennung = chip.dataset.value;
    npNeuGezeichnet();
  });
}
$('npPickA').addEventListener('click', async () => {
  const wahl = await einenOrdnerWaehlen('Choose main drive');
  if (!wahl) return;
  np.dest_a = wahl;
  npNeuGezeichnet();
});
$('npAddB').addEventListener('click', async () => {
  const wahl = await einenOrdnerWaehlen('Choose backup folder');
  if (!wahl) return;
  if (!np.backups.includes(wahl)) np.backups.push(wahl);
  npNeuGezeichnet();
});
$('cpNew').addEventListener('click', () => {
  $('chooseProj').hidden = true;
  neuesProjekt();
});
$('cpLater').addEventListener('click', projektwahlSpaeter);
