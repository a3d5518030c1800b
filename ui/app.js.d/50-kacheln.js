// Card tiles: history tiles from the card log, the grid drawn from `cards`
// with one element per tile that is only ever updated, and the tile buttons.
// Tile ids are map keys only: they never go into markup or selectors.

const kacheln = new Map();   // tile id -> article element

function hatBackup(e) {
  return (Array.isArray(e.backups) && e.backups.length > 0) || !!e.dest_b;
}

function fehlerDesStatus(status) {
  if (status && typeof status === 'object' && typeof status.Fehler === 'string') return status.Fehler;
  return 'Error';
}

// A history tile for every card-log entry of the open project, the last written first.
function ladeVerlauf() {
  const entries = (state && state.entries) || [];
  for (let i = entries.length - 1; i >= 0; i--) {
    const e = entries[i];
    const id = `log:${e.fingerprint}${e.started}`;
    const fertig = e.status === 'Verifiziert';
    cards.delete(id);
    cards.set(id, {
      id,
      fingerprint: e.fingerprint,
      operator: e.operator,
      card_no: e.card_no,
      volume: e.device,
      state: fertig ? (hatBackup(e) ? 'done' : 'single') : 'error',
      message: fertig ? `${e.files} files · ${size(e.bytes)} · ${e.finished}` : fehlerDesStatus(e.status),
      progress: 1,
      history: true,
      folder: e.dest_a,
    });
  }
}

// When another project opens: history tiles and every tile in a final state go;
// cards still running keep their tiles.
function kachelnAufraeumen() {
  for (const [id, k] of [...cards]) {
    if (k.history || zustandEndet(k.state)) cards.delete(id);
  }
}

// At most this many tiles are made per frame: a large production's history
// comes in slices, the running cards first, and the window stays responsive.
const KACHELN_JE_BILD = 300;
let nachzeichnen = 0;
const gezeichnet = new WeakMap();  // tile element -> the record it was last drawn from

function render() {
  const grid = $('grid');
  if (state && !state.projekt_offen) {
    $('empty').hidden = true;
    grid.hidden = true;
    return;
  }
  grid.hidden = false;
  const liste = [...cards.values()]
    .map((k, i) => ({k, i}))
    .sort((a, b) => (!!a.k.history - !!b.k.history) || ((b.k.at || 0) - (a.k.at || 0)) || (a.i - b.i))
    .map((x) => x.k);
  $('empty').hidden = liste.length > 0;
  for (const [id, element] of [...kacheln]) {
    if (!cards.has(id)) {
      element.remove();
      kacheln.delete(id);
    }
  }
  let neue = 0;
  for (let i = 0; i < liste.length; i++) {
    const k = liste[i];
    let element = kacheln.get(k.id);
    if (!element) {
      if (neue++ >= KACHELN_JE_BILD) {
        if (!nachzeichnen) nachzeichnen = requestAnimationFrame(() => { nachzeichnen = 0; render(); });
        break;
      }
      element = neu('article');
      element.append(neu('div', 'fill'));
      element.addEventListener('animationend', () => element.classList.remove('neu'), {once: true});
      kacheln.set(k.id, element);
    }
    // A tile drawn from this very record is left as it is: a card's event
    // touches its own tile, not the production's history.
    if (gezeichnet.get(element) !== k) {
      const frisch = !element.className || element.classList.contains('neu');
      element.className = ['tile', k.state, k.history ? 'history' : '', frisch ? 'neu' : ''].filter((c) => c).join(' ');
      kachelInhalt(element, k);
      gezeichnet.set(element, k);
    }
    const an = grid.children[i];
    if (an !== element) grid.insertBefore(element, an || null);
  }
}

function knopfArt(k) {
  if (['done', 'single', 'warn'].includes(k.state) && k.folder) return 'finder';
  if (k.state === 'error' && k.operator) return 'retry';
  return '';
}

// Fills one tile; an unchanged tile is left untouched.
function kachelInhalt(element, k) {
  const kopiert = k.state === 'copying';
  const prozent = Math.floor((Number(k.progress) || 0) * 100);
  element.firstChild.style.width = kopiert ? `${(Number(k.progress) || 0) * 100}%` : '0';
  const art = knopfArt(k);
  const titel = k.operator || k.volume || 'Card';
  const inhalt = JSON.stringify([k.state, titel, k.operator ? k.card_no || 0 : 0, kopiert ? prozent : null,
    k.message || '', art, art === 'finder' ? k.folder : '']);
  if (element.dataset.inhalt === inhalt) return;
  element.dataset.inhalt = inhalt;
  while (element.childNodes.length > 1) element.lastChild.remove();

  const oben = neu('div', 'top');
  oben.append(neu('span', 'label', zustandText(k.state)));
  if (kopiert) oben.append(neu('span', 'pct', `${prozent} %`));
  const kopf = neu('div', 'title', titel);
  if (k.operator && k.card_no) kopf.append(' ', neu('span', 'nr', `· Card ${kartenNr(k.card_no)}`));
  element.append(oben, kopf, neu('div', 'msg', k.message || ''));

  if (art === 'finder') {
    const knopf = neu('button', 'ghost open', 'Show in Files');
    knopf.addEventListener('click', () => { befehl('reveal', {path: k.folder}).catch(() => {}); });
    element.append(knopf);
  } else if (art === 'retry') {
    const knopf = neu('button', 'ghost open', 'Retry');
    knopf.title = 'Continue in the same card folder – only missing or incomplete files are copied again';
    const id = k.id;
    const fingerprint = k.fingerprint || k.id;
    knopf.addEventListener('click', async () => {
      try {
        await befehl('wiederholen', {fingerprint});
      } catch (e) {
        toast(fehlerText(e));
        return;
      }
      if (id.startsWith('log:')) {
        cards.delete(id);
        render();
      }
    });
    element.append(knopf);
  }
}
