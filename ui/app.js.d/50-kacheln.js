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

// A history tile for every card-log entry of the open project, the last written first,
// but for the cards running again.
function ladeVerlauf() {
  const entries = (state && state.entries) || [];
  for (let i = entries.length - 1; i >= 0; i--) {
    const e = entries[i];
    const id = `log:${e.fingerprint}${e.started}`;
    // An entry read only in part in the card log is no finished card.
    const fertig = e.status === 'Verifiziert' && standArt(e) !== 'teils_gelesen';
    cards.delete(id);
    const k = {
      id,
      fingerprint: e.fingerprint,
      operator: e.operator,
      card_no: e.card_no,
      volume: e.device,
      state: fertig ? (hatBackup(e) ? 'done' : 'single') : 'error',
      message: fertig ? `${anzahl(e.files, 'file')} · ${size(e.bytes)} · ${e.finished}`
             : standArt(e) === 'teils_gelesen' ? e.stand.text : fehlerDesStatus(e.status),
      progress: 1,
      history: true,
      folder: e.dest_a,
    };
    // A verified card with a warning, labelled by its standing as its tile
    // was: a drive check found its copy changed (the tile shows the folder
    // of the newest finding), its copies weren't verified on the medium, its
    // ASC MHL is missing, or a file is not in its ASC MHL.
    const stand = e.stand || {};
    if (stand.art === 'beanstandet') {
      Object.assign(k, {state: 'error', reason: 'check', folder: stand.ordner || e.dest_a, message: stand.text});
    } else if (fertig && e.warnung) {
      k.state = 'warn';
      if (stand.art === 'nicht_auf_medium') k.reason = 'cache';
      else if (e.warnung.startsWith('verified – not in the ASC MHL')) k.reason = 'left_out';
      // Alone on the tile, the warning begins as a sentence does.
      k.message = e.warnung.charAt(0).toUpperCase() + e.warnung.slice(1);
    }
    cards.set(id, k);
  }
  // A card running again takes the place of its interrupted tile.
  for (const k of [...cards.values()]) if (!k.history) verlaufErsetzen(k.fingerprint || k.id);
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
let kachelNummer = 0;              // numbers the tiles' title ids

// The history tiles sit in blocks of this many rows, each a grid of the same
// columns across the whole width. Only the blocks near the view hold their
// tiles; a block further away is empty and as tall as its tiles were when it
// was last laid out (or as they will be, until then), so the page scrolls its
// whole length, and a layout or a frame costs the same with 300 tiles of
// history or 10,000. A block holds whole rows: when the window takes another
// number of columns, the history is cut into blocks anew.
const VERLAUF_ZEILEN = 12;
const KACHEL_BREITE = 240, KACHEL_ABSTAND = 14;  // a tile's least width and the gap, as the CSS has them
let spalten = 0;            // the grid's columns, as last laid out (0: not yet)
let verlaufJeBlock = 0;     // the tiles of a block the blocks were cut for
const KACHEL_HOEHE = 184;  // a history tile's height with the gap, until it is laid out
const bloecke = [];         // the history blocks in order

// The blocks within a screen and a half of the view hold their tiles, and
// those beside the block the keyboard is in: Tab and Shift+Tab reach the
// next block's tiles as if every tile were there.
const NAH = '150% 0px';
const nahe = new Set([0]);     // blocks near the view, as last seen (the first until then)
let fokusBlock = -1;           // the block holding the keyboard focus
const blockHoehe = new WeakMap();  // block -> its height when it last gave up all its tiles
let verlaufListe = [];         // the history's records in order, as last drawn whole

// The columns a grid of the width `breite` lays out, as auto-fill counts them.
function spaltenBei(breite) {
  return Math.max(1, Math.floor((breite + KACHEL_ABSTAND) / (KACHEL_BREITE + KACHEL_ABSTAND)));
}

// Tiles per block for the columns laid out, or until the grid is laid out
// for those the window's width gives it.
function jeBlock() {
  return VERLAUF_ZEILEN * (spalten || spaltenBei(window.innerWidth - 32 - 16));
}

function blockGewollt(n) {
  return nahe.has(n) || (fokusBlock >= 0 && Math.abs(n - fokusBlock) <= 1);
}

const blockBeobachter = new IntersectionObserver((eintraege) => {
  let anders = false;
  for (const e of eintraege) {
    const n = bloecke.indexOf(e.target);
    if (n < 0) continue;
    if (e.isIntersecting !== nahe.has(n)) {
      if (e.isIntersecting) nahe.add(n);
      else nahe.delete(n);
      anders = true;
    }
  }
  if (anders) bloeckeZeichnen();
}, {root: document.querySelector('main'), rootMargin: NAH});

function fokusIn(element) {
  const block = element && element.closest ? element.closest('.verlauf-block') : null;
  const n = block ? bloecke.indexOf(block) : -1;
  if (n === fokusBlock) return;
  fokusBlock = n;
  bloeckeZeichnen();
}
$('grid').addEventListener('focusin', (e) => fokusIn(e.target));
$('grid').addEventListener('focusout', (e) => fokusIn(e.relatedTarget));

// The block of the cards' own tiles, first in the grid.
function lebendBlock() {
  const grid = $('grid');
  let block = grid.firstElementChild;
  if (!block || !block.classList.contains('lebend')) {
    block = neu('div', 'lebend');
    grid.prepend(block);
  }
  return block;
}

// Block n, made (with those before it) when first needed; the blocks follow
// the cards' own tiles.
function verlaufBlock(n) {
  lebendBlock();
  while (bloecke.length <= n) {
    const block = neu('div', 'verlauf-block');
    // A history drawn anew starts at the top of the page, in view.
    if (!bloecke.length) nahe.add(0);
    bloecke.push(block);
    $('grid').append(block);
    blockBeobachter.observe(block);
  }
  return bloecke[n];
}

// Every block the history of `anzahl` tiles needs, made at once with the
// height of the tiles it will hold (until it is laid out): the page scrolls
// its whole length from the first slice on, and a block is made while empty.
// Worked out again only when a block's number of tiles changes.
const blockGefuellt = new WeakMap();  // block -> the number of tiles its height was set for
function blockHoehen(anzahl) {
  const brauche = Math.ceil(anzahl / verlaufJeBlock);
  if (brauche) verlaufBlock(brauche - 1);
  for (let n = 0; n < brauche; n++) {
    const block = bloecke[n];
    const drin = Math.min(verlaufJeBlock, anzahl - n * verlaufJeBlock);
    if (blockGefuellt.get(block) === drin) continue;
    blockGefuellt.set(block, drin);
    const hoehe = Math.ceil(drin / (verlaufJeBlock / VERLAUF_ZEILEN)) * KACHEL_HOEHE;
    block.style.containIntrinsicSize = `auto ${hoehe}px`;
    // An empty block that held other tiles before is as tall as they will be.
    if (!block.childElementCount) {
      blockHoehe.delete(block);
      block.style.height = `${hoehe}px`;
    }
  }
}

// The history as last drawn whole: the stand of `verlaufStand` it was drawn
// from (null while it isn't drawn whole), its number of tiles, and the ids of
// the cards' own tiles drawn with it.
let verlaufGezeichnet = null;
let verlaufAnzahl = 0;
let lebendGezeichnet = [];

// Draws one tile into `ort` at `stelle`; false when this frame may make no more.
function kachelSetzen(k, ort, stelle, zaehler) {
  let element = kacheln.get(k.id);
  if (!element) {
    if (zaehler.neue++ >= KACHELN_JE_BILD) return false;
    element = neu('article');
    // Named by its title; the id is the page's own, never the tile's.
    element.setAttribute('aria-labelledby', `kachelTitel${++kachelNummer}`);
    element.append(neu('div', 'fill'));
    element.addEventListener('animationend', () => element.classList.remove('neu'), {once: true});
    kacheln.set(k.id, element);
  }
  // A tile drawn from this very record is left as it is: a card's event
  // touches its own tile, not the production's history.
  if (gezeichnet.get(element) !== k) {
    // Only a card's own tile appears with a movement; the history comes in still.
    const frisch = !k.history && (!element.className || element.classList.contains('neu'));
    element.className = ['tile', kachelKlasse(k), k.history ? 'history' : '', frisch ? 'neu' : ''].filter((c) => c).join(' ');
    kachelInhalt(element, k);
    gezeichnet.set(element, k);
  }
  const an = ort.children[stelle];
  if (an !== element) ort.insertBefore(element, an || null);
  return true;
}

// A block out of reach gives up its tiles and keeps its height; a block in
// reach gets its tiles of `verlaufListe`. False when a frame's tiles ran out
// (another frame goes on).
function bloeckeFuellen(zaehler) {
  let alle = true;
  for (let n = 0; n < bloecke.length; n++) {
    const block = bloecke[n];
    if (!blockGewollt(n)) {
      if (block.childElementCount) {
        // Measured as it goes, and only with all its tiles: a block caught
        // while a frame was still filling it would keep a height too short.
        if (block.childElementCount === blockGefuellt.get(block)) {
          blockHoehe.set(block, block.getBoundingClientRect().height);
        }
        const hoehe = blockHoehe.get(block);
        if (hoehe) block.style.height = `${hoehe}px`;
        block.replaceChildren();
      }
      continue;
    }
    const erste = n * verlaufJeBlock;
    const ende = Math.min(verlaufListe.length, erste + verlaufJeBlock);
    for (let i = erste; i < ende; i++) {
      if (!kachelSetzen(verlaufListe[i], block, i - erste, zaehler)) {
        alle = false;
        break;
      }
    }
    if (!alle) break;
    while (block.childElementCount > ende - erste) block.lastElementChild.remove();
    block.style.height = '';
  }
  if (!alle && !nachzeichnen) nachzeichnen = requestAnimationFrame(() => { nachzeichnen = 0; render(); });
  return alle;
}

// The view or the keyboard reached other blocks: the history as drawn last
// moves into them (a history that changed since is drawn whole by `render`).
function bloeckeZeichnen() {
  if (verlaufGezeichnet !== null && verlaufGezeichnet === verlaufStand) {
    if (!bloeckeFuellen({neue: 0})) verlaufGezeichnet = null;
  } else if (!nachzeichnen) {
    nachzeichnen = requestAnimationFrame(() => { nachzeichnen = 0; render(); });
  }
}

function render() {
  const grid = $('grid');
  if (state && !state.projekt_offen) {
    $('empty').hidden = true;
    $('cardsTitle').hidden = true;
    grid.hidden = true;
    verlaufGezeichnet = null;
    return;
  }
  grid.hidden = false;
  // The cards' own tiles first, the newest first, then the history; ties
  // keep their order (the sort is stable). Drawn on every event of a running
  // card: a history drawn whole and unchanged since is neither walked nor
  // placed again, so an event costs the same with 10 history tiles or 10,000.
  const stand = verlaufStand;
  const nurLebend = verlaufGezeichnet === stand;
  const lebendig = [], verlauf = [];
  let verlaufMitZeit = false;
  for (const k of cards.values()) {
    if (!k.history) {
      lebendig.push(k);
    } else if (!nurLebend) {
      verlauf.push(k);
      verlaufMitZeit = verlaufMitZeit || !!k.at;
    }
  }
  const nachZeit = (a, b) => (b.at || 0) - (a.at || 0);
  lebendig.sort(nachZeit);
  if (!nurLebend) {
    if (verlaufMitZeit) verlauf.sort(nachZeit);
    verlaufAnzahl = verlauf.length;
    verlaufListe = verlauf;
  }
  const gesamt = lebendig.length + verlaufAnzahl;
  $('empty').hidden = gesamt > 0;
  $('cardsTitle').hidden = gesamt === 0;  // the empty view has its own heading
  // Tiles whose records went: with the history unchanged, only cards' own.
  for (const id of nurLebend ? lebendGezeichnet : kacheln.keys()) {
    if (!cards.has(id)) {
      const element = kacheln.get(id);
      if (element) element.remove();
      kacheln.delete(id);
    }
  }
  const zaehler = {neue: 0};
  let alle = true;
  if (lebendig.length) {
    const block = lebendBlock();
    for (let i = 0; i < lebendig.length && alle; i++) alle = kachelSetzen(lebendig[i], block, i, zaehler);
    if (!alle && !nachzeichnen) nachzeichnen = requestAnimationFrame(() => { nachzeichnen = 0; render(); });
  }
  lebendGezeichnet = lebendig.map((k) => k.id).filter((id) => kacheln.has(id));
  if (!nurLebend && alle) {
    // Blocks the history no longer fills go, and all of another number of
    // columns: the history is cut anew.
    const groesse = jeBlock();
    const brauche = groesse === verlaufJeBlock ? Math.ceil(verlaufListe.length / groesse) : 0;
    while (bloecke.length > brauche) {
      const block = bloecke.pop();
      blockBeobachter.unobserve(block);
      nahe.delete(bloecke.length);
      block.remove();
    }
    verlaufJeBlock = groesse;
    blockHoehen(verlaufListe.length);
    alle = bloeckeFuellen(zaehler);
  }
  verlaufGezeichnet = alle ? stand : null;
}

// The fill says how far it is while it grows: a progress bar of whole
// per cent; otherwise it is only a picture.
function fortschrittSagen(fill, name, prozent) {
  if (!name) {
    if (fill.hasAttribute('role')) {
      for (const a of ['role', 'aria-label', 'aria-valuemin', 'aria-valuemax', 'aria-valuenow']) fill.removeAttribute(a);
    }
    return;
  }
  fill.setAttribute('role', 'progressbar');
  fill.setAttribute('aria-label', name);
  fill.setAttribute('aria-valuemin', '0');
  fill.setAttribute('aria-valuemax', '100');
  fill.setAttribute('aria-valuenow', String(Math.min(100, Math.max(0, prozent))));
}

// No Retry where another try can't succeed or starts by itself: names the
// destination can't tell apart, a card that waits for its drive, a saved
// card whose copy a drive check found changed (its card is long gone, and a
// run again would not replace a copy).
function knopfArt(k) {
  if (['done', 'single', 'warn', 'dupe'].includes(k.state) && k.folder) return 'finder';
  if (k.state === 'error' && k.reason === 'check' && k.folder) return 'finder';
  if (k.state === 'error' && k.operator && !['names', 'drive', 'check'].includes(k.reason)) return 'retry';
  return '';
}

// The tile's look: a card that only waits for a drive is no failure.
function kachelKlasse(k) {
  return k.state === 'error' && k.reason === 'drive' ? 'wartet' : k.state;
}

// A final tile that still reads its clips: its progress stays below 1.
function liestClips(k) {
  return ['done', 'single', 'warn'].includes(k.state) && !k.history && typeof k.progress === 'number' && k.progress < 1;
}

// Fills one tile; an unchanged tile is left untouched.
function kachelInhalt(element, k) {
  const kopiert = k.state === 'copying';
  const prozent = Math.floor((Number(k.progress) || 0) * 100);
  element.firstChild.style.width = kopiert || liestClips(k) ? `${(Number(k.progress) || 0) * 100}%` : '0';
  element.classList.toggle('clips', liestClips(k));
  fortschrittSagen(element.firstChild, kopiert ? 'Copy progress' : liestClips(k) ? 'Clips read' : '', prozent);
  const art = knopfArt(k);
  const titel = k.operator || k.volume || 'Card';
  const inhalt = JSON.stringify([k.state, kachelLabel(k), titel, k.operator ? k.card_no || 0 : 0, kopiert,
    k.message || '', art, art === 'finder' ? k.folder : '', grundErklaerung(k)]);
  // A copying card's next per cent changes its figure alone.
  if (element.dataset.inhalt === inhalt) {
    if (kopiert) setzen(element.querySelector('.pct'), `${prozent} %`);
    return;
  }
  element.dataset.inhalt = inhalt;
  while (element.childNodes.length > 1) element.lastChild.remove();

  const oben = neu('div', 'top');
  oben.append(neu('span', 'label', kachelLabel(k)));
  if (kopiert) oben.append(neu('span', 'pct', `${prozent} %`));
  const kopf = neu('div', 'title', titel);
  kopf.id = element.getAttribute('aria-labelledby');
  if (k.operator && k.card_no) kopf.append(' ', neu('span', 'nr', `· Card ${kartenNr(k.card_no)}`));
  const text = neu('div', 'msg', k.message || '');
  const erklaerung = grundErklaerung(k);
  if (erklaerung) text.title = erklaerung;
  element.append(oben, kopf, text);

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
        fehlerToast(e);
        return;
      }
      // The card runs again with a tile of its own.
      cards.delete(id);
      render();
    });
    element.append(knopf);
  }
}

// WebKit keeps a row of tiles as tall as it was for the columns' last width
// while the window only grows or shrinks within the same number of columns:
// a tile whose text now wraps once more would lie on the row below. A change
// of the rows' gap makes it size its rows anew; the gap is put back at once.
let kachelBreite = 0;
new ResizeObserver((eintraege) => {
  const genau = eintraege[eintraege.length - 1].contentRect.width;
  const breite = Math.round(genau);
  if (breite === kachelBreite) return;
  kachelBreite = breite;
  // Another number of columns: the history's blocks are cut for it.
  if (genau > 0 && spaltenBei(genau) !== spalten) {
    spalten = spaltenBei(genau);
    if (verlaufJeBlock && jeBlock() !== verlaufJeBlock) {
      verlaufGezeichnet = null;
      if (!nachzeichnen) nachzeichnen = requestAnimationFrame(() => { nachzeichnen = 0; render(); });
    }
  }
  const bloecke = [...$('grid').children];
  for (const block of bloecke) block.style.rowGap = '14.01px';
  void $('grid').offsetHeight;
  for (const block of bloecke) block.style.rowGap = '';
}).observe($('grid'));
