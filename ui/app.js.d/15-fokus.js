// The keyboard in dialogs and the settings drawer. When one opens, the focus
// moves into it (its first field, else its default button); Tab and Shift+Tab
// go round inside it; Escape cancels it through its own cancel button; when it
// closes, the focus goes back where it was. While a dialog is open, everything
// behind its veil is inert: no click or key reaches it. The drawer has no veil,
// so only the keyboard stays inside it.

// The button that Escape presses, per dialog. The confirm dialog has none:
// its question is answered by one of its buttons only.
const ABBRECHEN = {
  assign: 'assignCancel',
  newProj: 'npCancel',
  chooseProj: 'cpLater',
  check: 'checkClose',
  feedback: 'feedbackNo',
  drawer: 'drawerClose',
  delProj: 'delProjNo',
};

const FOKUSSIERBAR = 'button, input, select, textarea, a[href], [tabindex]';

function ebenen() {
  return [...document.querySelectorAll('body > .overlay, #drawer')];
}

// The layer that has the keyboard: the last open dialog in document order, else the drawer.
function obersteEbene() {
  const dialoge = ebenen().filter((e) => !e.hidden && e.classList.contains('overlay'));
  if (dialoge.length) return dialoge[dialoge.length - 1];
  const d = $('drawer');
  return d && !d.hidden ? d : null;
}

function fokussierbar(e) {
  return !!e && e.isConnected && !e.disabled && e.tabIndex >= 0 && !e.closest('[hidden], [inert]') &&
    e.getClientRects().length > 0;
}

function fokusZiele(ebene) {
  return [...ebene.querySelectorAll(FOKUSSIERBAR)].filter(fokussierbar);
}

// The first field (never a read-only one, nor the folder-structure input, which opens
// its tree on focus), else the default button; the drawer starts at its close button.
function ersterFokus(ebene) {
  const ziele = fokusZiele(ebene);
  if (ebene.id !== 'drawer') {
    const feld = ziele.find((e) => e.matches(
      'input:not([type="checkbox"]):not([readonly]):not([data-vorlage]), textarea, select'));
    if (feld) return feld;
    const standard = ziele.find((e) => e.matches('.row.end button.primary'));
    if (standard) return standard;
  }
  return ziele[0] || null;
}

// Everything but the top dialog (and the toast and the folder tree above it) is inert
// while a dialog is open; nothing is while only the drawer is.
function hintergrundSperren(oben) {
  const modal = oben && oben.classList.contains('overlay');
  for (const e of document.body.children) {
    const frei = !modal || e === oben || e.id === 'toast' || e.classList.contains('ordner-baum');
    if (frei) e.removeAttribute('inert');
    else e.setAttribute('inert', '');
  }
}

let offeneEbenen = new Set();
const fokusZurueck = new Map();  // layer -> the element that had the focus when it opened

// The last focused elements, newest last: a dialog's own code may move the focus
// into it before the layer's opening is seen, so the element it came from is looked up here.
const fokusVerlauf = [];
document.addEventListener('focusin', (e) => {
  fokusVerlauf.push(e.target);
  if (fokusVerlauf.length > 8) fokusVerlauf.shift();
}, true);

function fokusVor(ebene) {
  for (let i = fokusVerlauf.length - 1; i >= 0; i--) {
    if (!ebene.contains(fokusVerlauf[i])) return fokusVerlauf[i];
  }
  return null;
}

function ebenenPruefen() {
  const offen = new Set(ebenen().filter((e) => !e.hidden));
  const geschlossen = [...offeneEbenen].filter((e) => !offen.has(e));
  const geoeffnet = [...offen].filter((e) => !offeneEbenen.has(e));
  offeneEbenen = offen;
  const aktiv = document.activeElement;
  let zurueck = null;
  for (const g of geschlossen) {
    if (!aktiv || aktiv === document.body || g.contains(aktiv)) zurueck = fokusZurueck.get(g) || zurueck;
  }
  for (const e of geoeffnet) {
    // Opened from a dialog that closed at the same moment: back to where that one came from.
    const vorher = fokusVor(e);
    const quelle = geschlossen.find((g) => g.contains(vorher));
    fokusZurueck.set(e, quelle ? fokusZurueck.get(quelle) : vorher);
  }
  for (const g of geschlossen) fokusZurueck.delete(g);

  const oben = obersteEbene();
  hintergrundSperren(oben);
  if (oben) {
    if (oben.contains(document.activeElement) && fokussierbar(document.activeElement)) return;
    const ziel = zurueck && oben.contains(zurueck) && fokussierbar(zurueck) ? zurueck : ersterFokus(oben);
    if (ziel) ziel.focus({preventScroll: true});
  } else if (zurueck && fokussierbar(zurueck)) {
    zurueck.focus({preventScroll: true});
  }
}

const ebenenBeobachter = new MutationObserver(ebenenPruefen);
for (const e of ebenen()) ebenenBeobachter.observe(e, {attributes: true, attributeFilter: ['hidden']});

document.addEventListener('keydown', (e) => {
  if (e.defaultPrevented || e.isComposing) return;
  if (e.key === 'Escape') {
    if (!$('exportMenu').hidden) {
      $('exportMenu').hidden = true;
      $('exportBtn').focus();
      e.preventDefault();
      return;
    }
    const oben = obersteEbene();
    const knopf = oben && ABBRECHEN[oben.id] ? $(ABBRECHEN[oben.id]) : null;
    if (knopf && !knopf.disabled) {
      e.preventDefault();
      knopf.click();
    }
    return;
  }
  if (e.key !== 'Tab' || e.altKey || e.ctrlKey || e.metaKey) return;
  const oben = obersteEbene();
  if (!oben) return;
  const ziele = fokusZiele(oben);
  const i = ziele.indexOf(document.activeElement);
  let ziel = null;
  if (!ziele.length) ziel = null;
  else if (i < 0) ziel = e.shiftKey ? ziele[ziele.length - 1] : ziele[0];
  else if (!e.shiftKey && i === ziele.length - 1) ziel = ziele[0];
  else if (e.shiftKey && i === 0) ziel = ziele[ziele.length - 1];
  else return;  // within the layer the page's own order holds
  e.preventDefault();
  if (ziel) ziel.focus();
}, true);
