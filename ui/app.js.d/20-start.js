// Page state, the redraw from each state snapshot (`refresh`), the choice of
// the main area (`ansicht`), the back-end events and the start-up (`init`).

// The tiles' records. Every change to a history tile's record moves
// `verlaufStand` on: a running card's event redraws the cards' own tiles, not
// a production's history that didn't change since it was drawn.
let verlaufStand = 0;
class Kartenliste extends Map {
  set(id, k) {
    if ((k && k.history) || this.istVerlauf(id)) verlaufStand++;
    return super.set(id, k);
  }

  delete(id) {
    if (this.istVerlauf(id)) verlaufStand++;
    return super.delete(id);
  }

  clear() {
    verlaufStand++;
    super.clear();
  }

  istVerlauf(id) {
    const k = super.get(id);
    return !!(k && k.history);
  }
}

let state = null;                 // the last snapshot of `get_state`
const cards = new Kartenliste();  // tile id -> tile record; insertion order counts
const assignQueue = [];           // `unknown_camera` payloads not yet asked
let draft = null;                 // the settings drawer's working copy
let projektListe = [];            // the last answer of `projekte`
let wartetAufProjekt = false;     // a card waits for the Choose project dialog
let projekteGezeichnet = null;    // the last drawing of the projects overview

// Every tile state the program sends (karte/kachelzustand.h): its label, and
// whether the tile is final for the page: its card's run is over, or it waits
// for a project, so it goes when another project opens.
const ZUSTAENDE = {
  reading: { text: 'Reading', ende: false },
  unknown: { text: 'Who?', ende: false },
  choose: { text: 'Project?', ende: true },
  decide: { text: 'New clips?', ende: false },
  queued: { text: 'Queued', ende: false },
  copying: { text: 'Copying', ende: false },
  done: { text: 'Verified ✔', ende: true },
  single: { text: 'Saved · no backup', ende: true },
  warn: { text: 'Verified · ASC MHL missing', ende: true },
  dupe: { text: 'Already saved', ende: true },
  error: { text: 'Error', ende: true },
};

function zustandText(zustand) {
  return Object.prototype.hasOwnProperty.call(ZUSTAENDE, zustand) ? ZUSTAENDE[zustand].text : zustand;
}

// Where a tile's state alone would say more than is so, the `card` event
// names a reason (karte/karte_melden.h); the tile is labelled by it.
const GRUENDE = {
  cache: 'Copied · not verified',
  left_out: 'Verified · not all in ASC MHL',
  card_log: 'Verified · not in card log',
  drive: 'Waiting for drive',
  check: 'Changed on drive',
};

// What a reason's short tile says, told at length in the tile's tooltip.
const GRUND_ERKLAERUNG = {
  cache: 'Not verified on the medium: the drive is mounted through a FUSE driver (exFAT through exfat-fuse, NTFS ' +
         'through ntfs-3g), which reads the copies back through the device\'s cache, and that cache can be emptied ' +
         'only with rights to the drive\'s device. The kernel\'s own driver for the drive, or rights to its device ' +
         '(the group disk), make it verifiable. The card\'s certificate names the copies that are not verified.',
};

function grundErklaerung(k) {
  return k.reason && Object.prototype.hasOwnProperty.call(GRUND_ERKLAERUNG, k.reason) ? GRUND_ERKLAERUNG[k.reason] : '';
}

function kachelLabel(k) {
  return k.reason && Object.prototype.hasOwnProperty.call(GRUENDE, k.reason) ? GRUENDE[k.reason] : zustandText(k.state);
}

function zustandEndet(zustand) {
  return Object.prototype.hasOwnProperty.call(ZUSTAENDE, zustand) && ZUSTAENDE[zustand].ende;
}

function aufLinux() {
  return !!(state && state.plattform === 'linux');
}

function projektOffen() {
  return !!(state && state.projekt_offen);
}

// The card-log entries of the last snapshot that carried them, and their stand.
let eintraege = null;

// The held entries with a snapshot's changes made: the runs removed, each
// changed run in its place, each new one last. Null when the result doesn't
// have the count the snapshot names.
function eintraegeNachfuehren(liste, aenderung) {
  const gleich = (a, b) => a.fingerprint === b.fingerprint && a.started === b.started;
  const lauf = (e) => `${e.fingerprint}\n${e.started}`;
  let neu;
  if (aenderung.removed.length) {
    const weg = new Set(aenderung.removed.map(lauf));
    neu = liste.filter((e) => !weg.has(lauf(e)));
  } else {
    neu = liste.slice();
  }
  // A card's changes are to the newest entries: each is looked for from the
  // end, and only many at once are looked up through a map of all.
  const stelle = aenderung.changed.length > 16 ? new Map(neu.map((e, i) => [lauf(e), i])) : null;
  for (const e of aenderung.changed) {
    let i = -1;
    if (stelle) {
      i = stelle.has(lauf(e)) ? stelle.get(lauf(e)) : -1;
    } else {
      for (let j = neu.length - 1; j >= 0; j--) {
        if (gleich(neu[j], e)) {
          i = j;
          break;
        }
      }
    }
    if (i < 0) {
      if (stelle) stelle.set(lauf(e), neu.length);
      neu.push(e);
    } else {
      neu[i] = e;
    }
  }
  return neu.length === aenderung.count ? neu : null;
}

// The back end answers snapshots in any order: of those asked, one answered
// after a later one was taken is passed over (null).
let zustandGefragt = 0;
let zustandGenommen = 0;

// A snapshot whose entries are those the page holds comes without them, one
// taken after a change with only what changed; so does one taken while the
// card log still loads at the program's start.
async function zustandHolen() {
  const nummer = ++zustandGefragt;
  const gehalten = eintraege;
  let neu = await befehl('get_state', gehalten ? {entries_stand: gehalten.stand} : {});
  if (nummer < zustandGenommen) return null;
  if (neu.entries_changes && gehalten) {
    const liste = eintraegeNachfuehren(gehalten.liste, neu.entries_changes);
    if (liste) neu.entries = liste;
    else neu = await befehl('get_state', {});
    delete neu.entries_changes;
    if (nummer < zustandGenommen) return null;
  }
  zustandGenommen = nummer;
  if (Array.isArray(neu.entries)) eintraege = {stand: neu.entries_stand, liste: neu.entries};
  else neu.entries = gehalten && !neu.kartenlog_laedt ? gehalten.liste : [];
  return neu;
}

// Fetches a new snapshot and redraws header, banner and footer, then the main area.
// Calls made while one runs share one more after it: each caller's promise is
// kept once a snapshot asked after its call is drawn, and a burst of calls
// (cards ending, drives coming) with a large card log draws twice, not once a call.
let zeichnetGerade = null;
let zeichnetDanach = null;
function refresh() {
  if (!zeichnetGerade) {
    zeichnetGerade = zustandZeichnen().finally(() => { zeichnetGerade = null; });
    return zeichnetGerade;
  }
  if (!zeichnetDanach) {
    zeichnetDanach = zeichnetGerade.catch(() => {}).then(() => {
      zeichnetDanach = null;
      return refresh();
    });
  }
  return zeichnetDanach;
}

// Of overlapping snapshots the one asked last wins: an earlier one answered after it draws nothing.
async function zustandZeichnen() {
  const neu = await zustandHolen();
  if (!neu) return;
  state = neu;
  const cfg = state.config || {};
  document.body.classList.toggle('linux', aufLinux());
  setzen($('productionName'), cfg.production || 'Projects');
  setzen($('production'), undefined, undefined, cfg.production ? `${cfg.production} – back to all projects` : 'Back to all projects');
  setzen($('cardsTitle'), `${cfg.production || 'Project'} · Cards`);
  setzen($('version'), `v${state.version || ''}`);
  zielZeile(cfg);
  summeZeile(state.entries || [], !!state.kartenlog_laedt);
  showSpace(state.platz);
  syncStand(state.sync);
  syncPausieren(state.config_error);
  for (const e of document.querySelectorAll('.filme-ordner')) setzen(e, 'Videos › ovrel');
  bannerZeigen();
  $('logBanner').hidden = !state.kartenlog_fehler;
  setzen($('logBannerText'), state.kartenlog_fehler || '');
  $('registryBanner').hidden = !state.registry_fehler;
  setzen($('registryBannerText'), state.registry_fehler || '');
  beiseiteZeigen();
  ansicht();
}

// The destination line names the drives by their labels, as the projects
// overview does, each marked in amber when it isn't there; the tooltip has
// the paths. A missing backup is said apart from the drives, never broken or
// cut away.
let zielGezeichnet = null;  // what the destination line was last drawn from
function zielZeile(cfg) {
  const d = $('dests');
  const backups = cfg.backups || [];
  // A connected drive by the name the back end reads, else by the label recorded for it.
  const stand = {dest_a: cfg.dest_a, erreichbar: true, etiketten: Object.assign({}, cfg.etiketten, state.namen),
                 fehlen: state.fehlen, fremd: state.fremd};
  // Drawn again only when it would read otherwise.
  const schluessel = JSON.stringify([cfg.dest_a || '', backups, stand, bekanntePlatten]);
  if (schluessel === zielGezeichnet && d.isConnected) return;
  zielGezeichnet = schluessel;
  d.replaceChildren();
  d.removeAttribute('title');
  if (!cfg.dest_a) return;
  const ziele = neu('span', 'ziele');
  ziele.append('Main ', laufwerkMitStand(stand, cfg.dest_a, 'warn'), '  ·  ');
  if (backups.length) {
    ziele.append('Backup ');
    backups.forEach((b, i) => ziele.append(i ? ', ' : '', laufwerkMitStand(stand, b, 'warn')));
  }
  d.append(ziele);
  if (!backups.length) d.append(neu('span', 'warn', 'no backup'));
  d.title = `Main ${cfg.dest_a}  ·  ${backups.length ? `Backup ${backups.join(', ')}` : 'no backup'}`;
}

// A card's standing as the back end answers it (its entry's "stand"):
// verifiziert, nicht_auf_medium, beanstandet (a drive check found a copy
// changed or missing since), unterbrochen, fehler, laeuft or teils_gelesen
// (its entry was read only in part: it vouches for nothing).
function standArt(e) {
  return (e && e.stand && e.stand.art) || '';
}

// Counted among the saved cards: every copy verified on its medium, and none
// found changed since.
function gesichert(e) {
  return standArt(e) === 'verifiziert';
}

// Copied whole onto every drive and not found changed since, verified on the
// medium or not: an earlier run a card inserted again is told of.
function ganzKopiert(e) {
  return ['verifiziert', 'nicht_auf_medium'].includes(standArt(e));
}

// The entries the summary was last counted from: a snapshot whose entries
// didn't change brings the very list the page holds, and a large production's
// thousands aren't counted again on every redraw.
let summeGezaehlt = null;

function summeZeile(entries, laedt) {
  if (laedt) {
    summeGezaehlt = null;
    $('summary').textContent = 'Reading the card log …';
    return;
  }
  if (entries === summeGezaehlt) return;
  summeGezaehlt = entries;
  // A card whose copy a drive check found changed or missing, or whose copies
  // weren't verified on their medium, is not counted as saved.
  const fertig = entries.filter(gesichert);
  const bytes = fertig.reduce((s, e) => s + (Number(e.bytes) || 0), 0);
  $('summary').textContent = fertig.length ? `${anzahl(fertig.length, 'card')} · ${size(bytes)} saved` : '';
  $('summary').title = $('summary').textContent;
}

// The open project's settings still wait for confirmation, whatever else the
// banner says: its button then opens them, as the waiting cards' tiles ask.
function unbestaetigt() {
  return !!(state && state.projekt_offen && !state.bestaetigt);
}

function bannerZeigen() {
  const offen = unbestaetigt();
  const sichtbar = !!(state.projekt_offen && (state.config_error || offen));
  $('banner').hidden = !sichtbar;
  if (!sichtbar) return;
  // Another drive that can't be used: the text says why (the back end puts it
  // in place of the offer to use it), and there is nothing to set up.
  setzen($('bannerText'), state.platte_fehlt ? `Connect ${state.platte_fehlt} – ${state.config_error}`
    : state.config_error || 'Cards wait until you confirm this project\'s settings.');
  // An unplugged drive needs no setting up: only the drive itself. Nor does
  // one that can't be written: made writable again, the banner goes and the
  // cards that wait for it start by themselves.
  $('bannerBtn').hidden = !!(state.platte_fehlt || state.platte_fremd_grund || state.schreibschutz) && !offen;
  setzen($('bannerBtn'), state.platte_fremd ? 'Use this drive' : offen ? 'Review settings' : 'Set up now');
  // Settings that wait are offered beside the drive to use, as beside the drive to connect.
  $('bannerSettingsBtn').hidden = !(state.platte_fremd && offen);
}

// The main area: the projects overview without a project, the card area with one.
function ansicht() {
  const offen = projektOffen();
  $('projects').hidden = offen;
  for (const id of ['production', 'exportBox', 'folderBtn', 'dests', 'summary']) $(id).hidden = !offen;
  if (!offen) {
    $('space').hidden = true;
    $('sync').hidden = true;
    projekteGezeichnet = renderProjekte();
  }
  render();
}

// ---- events ----

function karteEmpfangen(p) {
  if (!p || typeof p.id !== 'string') return;
  const alt = cards.get(p.id);
  const karte = Object.assign({}, alt || {}, p, {history: false, at: alt && alt.at ? alt.at : Date.now()});
  // A reason belongs to its event: only the clips' reading of a final tile,
  // in the same state, keeps it.
  if (!('reason' in p) && !(alt && alt.state === p.state && ['done', 'single', 'warn'].includes(p.state))) {
    delete karte.reason;
  }
  // A card decided again after "Already saved" is no longer shown in the
  // earlier folder that tile named: its own comes once it ends.
  if (alt && alt.state === 'dupe' && p.state !== 'dupe' && !('folder' in p)) delete karte.folder;
  cards.set(p.id, karte);
  const texte = {
    done: '{card} verified',
    single: '{card} saved – no backup',
    warn: '{card} verified – ASC MHL / certificate missing',
  };
  // Its interrupted tile from the card log goes when the card first comes, not with each of its events;
  // a drive check's finding replaces its history tile whatever it showed.
  if (!alt || p.reason === 'check') verlaufErsetzen(p.fingerprint || p.id, p.reason === 'check' ? p : null, p.id);
  // A final tile comes again with its clips' reading and after an eject: it is announced once.
  const neu = !alt || alt.state !== p.state || (alt.reason || '') !== (karte.reason || '');
  const gruende = {
    cache: '{card} copied – not verified on the medium',
    left_out: '{card} verified – not all files in the ASC MHL',
    card_log: '{card} verified – the card log could not be saved',
  };
  const text = (karte.reason && gruende[karte.reason]) || texte[p.state];
  if (texte[p.state] && neu) toast(text.replace('{card}', kartenName(p)));
  // A failed card is said at once, not only shown on its tile.
  if (p.state === 'error' && (!alt || alt.state !== 'error')) {
    toast(`${kartenName(p) || p.volume || 'Card'}: ${p.message || 'Error'}`, true);
  }
  if (texte[p.state] && neu) {
    refresh().then(() => { if (ordnerNachtragen(p.id)) render(); }).catch(() => {});
  } else if (p.state === 'error') {
    refresh().catch(() => {});
  }
  if (p.state === 'dupe') ordnerNachtragen(p.id);
  render();
}

// A drive that went from the list: the program didn't eject it, so the toast
// says only that it is gone, and that a card read from it is not finished.
function entferntText(volume) {
  const laufend = [...cards.values()].some((k) => !k.history && k.volume === volume &&
                                           ['reading', 'queued', 'copying'].includes(k.state));
  return laufend ? `${volume} removed before its card was saved` : `${volume} removed`;
}

// A card that runs again takes the place of its interrupted tile from the
// card log; the card of the tile `eigene` also that of an earlier run since
// the start (but of a card that waits for a drive). A tile of another card of
// its layout that ended well stays, and so does a drive check's finding on
// another run. A drive check's event `befund` takes the place of the history
// tile of its run (its operator and card number), whatever it showed.
function verlaufErsetzen(fingerprint, befund, eigene) {
  for (const [schluessel, k] of cards) {
    if (schluessel === eigene || k.fingerprint !== fingerprint) continue;
    const derselbe = !!befund && k.history && k.operator === befund.operator && k.card_no === befund.card_no;
    // A finding stays beside the card copied again: its folder is still the
    // one the check found changed.
    if (!derselbe && k.reason === 'check') continue;
    const weg = derselbe || (k.history ? k.state === 'error'
      : eigene !== undefined && k.state === 'error' && k.reason !== 'drive');
    if (weg) cards.delete(schluessel);
  }
}

// A finished live tile gets its card folder from the card log, as a history tile
// has it, so that it too offers to show it; an "Already saved" tile gets the
// earlier verified card folder it names. True when it got one.
function ordnerNachtragen(id) {
  const k = cards.get(id);
  if (!k || k.history || k.folder) return false;
  // "Already saved in A, B" names the card folders that hold its files.
  const namen = /^Already saved in /.test(k.message || '') ? k.message.slice(17).split(', ') : [];
  const ordnerName = (p) => String(p).split(/[\\/]/).filter((t) => t).pop() || '';
  const fingerprint = k.fingerprint || id;
  const passt = (e) => k.state !== 'dupe' ? e.fingerprint === fingerprint
    : ganzKopiert(e) && (e.fingerprint === fingerprint || namen.includes(ordnerName(e.dest_a)));
  // The newest such run: the card log is looked through from its end, where
  // the card that just ended is.
  const entries = (state && state.entries) || [];
  for (let i = entries.length - 1; i >= 0; i--) {
    const e = entries[i];
    if (!e.dest_a || !passt(e)) continue;
    cards.set(id, Object.assign({}, k, {folder: e.dest_a}));
    return true;
  }
  return false;
}

// The card log came in after the page was drawn (a large production's start):
// the projects get their figures, an open project its history. A card that
// runs meanwhile keeps its tile, as when a project opens.
async function kartenlogGeladen() {
  await refresh();
  if (!projektOffen()) return;
  ladeVerlauf();
  render();
}

// The card was read: its tile moves to the card's own id for good (a card
// that waited for an answer finds its tile there again).
function karteUmbenennen(p) {
  if (!p || !cards.has(p.from)) return;
  const k = cards.get(p.from);
  const alt = cards.get(p.to);
  cards.delete(p.from);
  cards.set(p.to, Object.assign({}, k, {id: p.to, at: alt && alt.at ? alt.at : k.at},
                                p.fingerprint ? {fingerprint: p.fingerprint} : {}));
  verlaufErsetzen(p.fingerprint || p.to, null, p.to);
}

const EREIGNISSE = [
  ['card', karteEmpfangen],
  ['card_id', karteUmbenennen],
  ['unknown_camera', (p) => { assignQueue.push(p); nextAssign(); }],
  ['karte_aufgegeben', karteAufgegeben],
  ['projekt_waehlen', (p) => projektWaehlen(p)],
  ['fortsetzung', (p) => fortsetzungWaehlen(p)],
  ['ejected', (p) => toast(entferntText((p && p.volume) || ''))],
  ['laufwerke', () => { plattenLaden(); refresh().catch(() => {}); }],
  ['kartenlog', () => { kartenlogGeladen().catch(() => {}); }],
  ['beenden_fragen', (p) => beendenFragen(p)],
  ['notice', (p) => toast((p && p.message) || '')],
  ['sync', (p) => syncStand(p)],
  ['check', (p) => showCheck(p || {})],
  ['frameio', (p) => onFrameio(p || {})],
];

// The shell's file-drop events.
const ZIEHEN_REIN = 'ovrel://drag-enter';
const ZIEHEN_RAUS = 'ovrel://drag-leave';
const ABLEGEN = 'ovrel://drag-drop';

function ereignisseAbonnieren() {
  for (const [name, eigen] of EREIGNISSE) {
    bruecke.listen(name, (e) => {
      const p = e ? e.payload : undefined;
      try { eigen(p); } catch (x) { console.error(x); }
    });
  }
  bruecke.listen(ZIEHEN_REIN, () => document.body.classList.add('dropping'));
  bruecke.listen(ZIEHEN_RAUS, () => document.body.classList.remove('dropping'));
  bruecke.listen(ABLEGEN, (e) => {
    document.body.classList.remove('dropping');
    const pfade = e && e.payload && Array.isArray(e.payload.paths) ? e.payload.paths : [];
    ordnerSichern(pfade);
  });
}

function plattenLaden() {
  return befehl('platten').then(plattenMerken, () => {});
}

// ---- start-up ----

// The first snapshot, read again every `pause` ms until it comes; meanwhile the banner says why.
async function ersterZustand(pause) {
  for (;;) {
    try {
      await refresh();
      document.body.classList.remove('laedt');
      return;
    } catch (e) {
      $('bannerText').textContent = `Could not read ovrel's state: ${fehlerText(e)} – trying again …`;
      $('bannerBtn').hidden = true;
      $('bannerSettingsBtn').hidden = true;
      $('banner').hidden = false;
      await new Promise((weiter) => setTimeout(weiter, pause));
    }
  }
}

// The keyboard starts on the view's first control, once it is drawn, unless
// something (the settings of an unconfirmed project) took it meanwhile.
async function startFokus() {
  try {
    await projekteGezeichnet;
  } catch (e) {
    // the overview says its own failure
  }
  const aktiv = document.activeElement;
  if (aktiv && aktiv !== document.body) return;
  const erste = ersteSteuerung();
  if (erste) erste.focus();
}

// Listeners come first, so no event is missed while the first snapshot is read;
// a failing first read says so in the banner and tries again.
async function init() {
  ereignisseAbonnieren();
  await plattenLaden();
  await ersterZustand(2000);
  ladeVerlauf();
  render();
  startFokus();
  updatePruefen();
  setInterval(updatePruefen, 21600000);
}
