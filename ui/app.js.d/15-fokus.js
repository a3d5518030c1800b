// The keyboard in dialogs and the settings drawer. When one opens, the focus
// moves into it (its first field, else its default button); Tab and Shift+Tab
// go round inside a dialog; Escape cancels it through its own cancel button; when it
// closes, the focus goes back where it was, or, when that control is gone, to
// the view's first control: never to the page itself. The same holds when a
// focused control goes away (a chip drawn anew, a tile that leaves) and after
// the system's own file dialogs. While a dialog is open, everything behind its
// veil is inert: no click or key reaches it. The settings drawer is no
// dialog but a panel over the page's right side: what the page shows beside
// it stays usable with the mouse, but the keyboard stays in the drawer while
// it is open, as in a dialog: Tab and Shift+Tab go round inside it (a key
// pressed while a click left the focus on the page brings it back in), and
// Escape closes it.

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
// its tree on focus), else the default button; the drawer starts at its close button,
// Choose project at its first project, the last used.
function ersterFokus(ebene) {
  const ziele = fokusZiele(ebene);
  if (ebene.id === 'chooseProj') {
    const projekt = ziele.find((e) => e.closest('#cpList'));
    if (projekt) return projekt;
  }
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
    const frei = !modal || e === oben || e.classList.contains('meldungen') || e.classList.contains('ordner-baum');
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
    // From the card-log menu, which the dialog closes: back to its button.
    let vorher = fokusVor(e);
    if (vorher && $('exportMenu').contains(vorher)) vorher = $('exportBtn');
    const quelle = geschlossen.find((g) => g.contains(vorher));
    fokusZurueck.set(e, quelle ? fokusZurueck.get(quelle) : vorher);
  }
  for (const g of geschlossen) fokusZurueck.delete(g);

  const oben = obersteEbene();
  hintergrundSperren(oben);
  const modal = !!oben && oben.classList.contains('overlay');
  // A dialog that comes up closes the card-log menu behind it: one Escape is then the dialog's.
  if (modal) $('exportMenu').hidden = true;
  // A dialog keeps the keyboard; the drawer takes it only as it opens.
  if (modal || (oben && geoeffnet.includes(oben))) {
    if (oben.contains(document.activeElement) && fokussierbar(document.activeElement)) return;
    const ziel = zurueck && oben.contains(zurueck) && fokussierbar(zurueck) ? zurueck : ersterFokus(oben);
    if (ziel) ziel.focus({preventScroll: true});
  } else if (zurueck && fokussierbar(zurueck)) {
    zurueck.focus({preventScroll: true});
  } else if (geschlossen.length && (!aktiv || aktiv === document.body || !fokussierbar(aktiv))) {
    const erste = oben ? ersterFokus(oben) : ersteSteuerung();
    if (erste) erste.focus({preventScroll: true});
  }
}

// The view's first control: the last used project in the overview (else its
// New project), the way back to the projects in a project's card view.
function ersteSteuerung() {
  const kandidaten = projektOffen()
    ? [$('production'), ...document.querySelectorAll('header button')]
    : [...document.querySelectorAll('#projectGrid button'), $('newProject'), ...document.querySelectorAll('header button')];
  return kandidaten.find(fokussierbar) || null;
}

// A focused control that went away takes the focus to its nearest control
// still shown: the next chip of its row, else the first control of its field,
// and so on outwards, within the layer that has the keyboard; else to the view's
// first control. Looked at after the layers are done, which bring the focus
// back themselves.
let fokusKette = [];  // the last focused element and its ancestors, nearest first
document.addEventListener('focusin', (e) => {
  fokusKette = [];
  for (let n = e.target; n && n !== document.body; n = n.parentElement) fokusKette.push(n);
}, true);

function fokusRetten() {
  const aktiv = document.activeElement;
  if (aktiv && aktiv !== document.body && fokussierbar(aktiv)) return;
  const verloren = fokusKette[0];
  if (!verloren || fokussierbar(verloren)) return;
  // A dialog keeps the focus; the drawer only what was lost inside it.
  let oben = obersteEbene();
  if (oben && !oben.classList.contains('overlay') && !fokusKette.includes(oben)) oben = null;
  for (const vorfahr of fokusKette.slice(1)) {
    if (!vorfahr.isConnected || vorfahr.closest('[hidden]')) continue;
    if (oben && !oben.contains(vorfahr)) break;
    const ziel = fokusZiele(vorfahr)[0];
    if (ziel) {
      ziel.focus({preventScroll: true});
      return;
    }
  }
  const ziel = oben ? ersterFokus(oben) : ersteSteuerung();
  if (ziel) ziel.focus({preventScroll: true});
}
// Whether the element is still in the page and not hidden by its attribute:
// all that a change the observer below hears can undo. Unlike fokussierbar it
// never makes the page lay itself out, which with a large production's
// thousands of tiles takes longer than the change itself.
function nochDa(e) {
  return !!e && e.isConnected && !e.disabled && !e.closest('[hidden], [inert]');
}

let rettenGeplant = false;
new MutationObserver(() => {
  if (rettenGeplant || !fokusKette.length || nochDa(fokusKette[0])) return;
  rettenGeplant = true;
  setTimeout(() => { rettenGeplant = false; fokusRetten(); }, 0);
}).observe(document.body, {childList: true, subtree: true, attributes: true, attributeFilter: ['hidden']});

// The system's file dialogs take the keyboard from the window; when one closes,
// the control that opened it has the focus again (if it is gone, as above).
// `oeffnen` opens one and gives the promise of its answer.
function nachDialogZurueck(oeffnen) {
  const oeffner = document.activeElement;
  const zurueck = () => {
    const aktiv = document.activeElement;
    if (aktiv && aktiv !== document.body && aktiv !== oeffner && fokussierbar(aktiv)) return;
    if (oeffner && oeffner !== document.body && fokussierbar(oeffner)) oeffner.focus({preventScroll: true});
    else fokusRetten();
  };
  const antwort = oeffnen();
  antwort.then(zurueck, zurueck);
  return antwort;
}

// A dialog's buttons, and the settings' Save, stay at the bottom edge while it
// scrolls: a control the keyboard reaches behind them is scrolled up above
// them (keeping its top in view), where the eye follows it. Looked at again
// after the engine's own scrolling to the focus.
function ueberLeisteZeigen(ziel) {
  const flaeche = ziel && ziel.closest ? ziel.closest('.dialog, .drawer') : null;
  if (!flaeche) return;
  const leiste = [...flaeche.children].find((c) => c.matches('.dialog-fuss, .row.end, .speichern'));
  if (!leiste || leiste.contains(ziel) || getComputedStyle(leiste).position !== 'sticky') return;
  const r = ziel.getBoundingClientRect();
  const l = leiste.getBoundingClientRect();
  const oben = flaeche.getBoundingClientRect().top + flaeche.clientTop;
  const luft = 8;
  if (r.top >= l.bottom) return;  // below the bar in its own place: the engine brings it
  if (r.top < oben) {
    flaeche.scrollTop -= oben - r.top + luft;
  } else if (r.bottom + luft > l.top) {
    flaeche.scrollTop += Math.min(r.bottom + luft - l.top, r.top - oben - luft);
  }
}
document.addEventListener('focusin', (e) => {
  ueberLeisteZeigen(e.target);
  requestAnimationFrame(() => { if (document.activeElement === e.target) ueberLeisteZeigen(e.target); });
});

// The card-log menu closes when the keyboard leaves it.
$('exportBox').addEventListener('focusout', (e) => {
  if (e.relatedTarget && !$('exportBox').contains(e.relatedTarget)) $('exportMenu').hidden = true;
});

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
  // Shift+Tab comes from GTK as ISO_Left_Tab: its key may not read "Tab", its code does.
  const tab = e.key === 'Tab' || e.code === 'Tab' || e.keyCode === 9;
  if (!tab || e.altKey || e.ctrlKey || e.metaKey) return;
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
