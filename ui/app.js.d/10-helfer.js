'use strict';
// Page helpers every other part uses: elements, the bridge, texts, sizes,
// paths, the toast and the confirm dialog `ask`.
//
// The page script is these files joined in name order into one script:
//   10-helfer.js          helpers (this file)
//   15-fokus.js           the keyboard in dialogs and the drawer: focus, Tab, Escape
//   20-start.js           page state, refresh, screen choice, events, start-up
//   30-kopf-fuss.js       header, banner, footer
//   40-ordner-beenden.js  Add folder, dropping folders, the quit question
//   50-kacheln.js         card tiles and the history from the card log
//   55-kartenfragen.js    new-camera dialog and resume question
//   60-…, 65-…            projects overview, project dialogs, folder-structure field
//   70-… to 85-…          settings drawer, Frame.io and phone, drive check, updates and feedback
//   99-los.js             runs `init` once every part is defined
// Opening or creating a project calls `kachelnAufraeumen()`, then `refresh`,
// `ladeVerlauf()` and `render()`.

const $ = (id) => document.getElementById(id);

// A new element with optional class and plain text; outside text never becomes markup.
function neu(tag, klasse, text) {
  const e = document.createElement(tag);
  if (klasse) e.className = klasse;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

// A choice chip chosen or not: its look and what it says to assistive technology.
function chipWaehlen(chip, an) {
  chip.classList.toggle('active', !!an);
  chip.setAttribute('aria-pressed', an ? 'true' : 'false');
}

// Sets an element's text, classes and tooltip (null: none), each only where it
// differs: the same text set again would have the page painted again around
// it, and a large production's tiles beside it with it.
function setzen(e, text, klasse, titel) {
  if (text !== undefined && e.textContent !== text) e.textContent = text;
  if (klasse !== undefined && e.className !== klasse) e.className = klasse;
  if (titel === null) {
    if (e.hasAttribute('title')) e.removeAttribute('title');
  } else if (titel !== undefined && e.getAttribute('title') !== titel) {
    e.title = titel;
  }
}

function zeigen(e, sichtbar) {
  if (e) e.hidden = !sichtbar;
}

const bruecke = window.ovrel;

// A back-end command: a promise of its answer; a failure rejects with its one-line text.
function befehl(name, args) {
  return bruecke.invoke(name, args || {});
}

function fehlerText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}

// The shell's native dialogs; a cancel gives null. The focus comes back to the opener.
function dateiWaehlen(optionen) {
  return nachDialogZurueck(() => bruecke.dialog.open(optionen));
}
function ordnerWaehlen(optionen) {
  return dateiWaehlen(Object.assign({directory: true, multiple: false}, optionen));
}
function speichernWaehlen(optionen) {
  return nachDialogZurueck(() => bruecke.dialog.save(optionen));
}

const GROESSEN = ['B', 'KB', 'MB', 'GB', 'TB'];
function size(bytes) {
  let wert = Number(bytes) || 0;
  let stufe = 0;
  while (wert >= 1000 && stufe < GROESSEN.length - 1) {
    wert /= 1000;
    stufe++;
  }
  return stufe === 0 ? `${Math.round(wert)} B` : `${wert.toFixed(1)} ${GROESSEN[stufe]}`;
}

function kartenNr(n) {
  return String(n).padStart(2, '0');
}

function kartenName(k) {
  const name = (k && k.operator) || '';
  return k && k.card_no ? `${name} · Card ${kartenNr(k.card_no)}` : name;
}

// A path for a box that clips from the left: left-to-right marks keep its leading separator in front.
function pfad(p) {
  return p ? `\u200E${p}\u200E` : '';
}

function datum(s) {
  return s ? String(s).slice(0, 16) : '';
}

function winLaufwerk(p) {
  const m = /^([A-Za-z]):(?:[\\/]|$)/.exec(p || '');
  return m ? `${m[1]}:` : null;
}

// Mount points of the connected drives as `platten` last reported them (root and name).
let bekanntePlatten = [];
function plattenMerken(liste) {
  if (Array.isArray(liste)) bekanntePlatten = liste.filter((p) => p && typeof p.pfad === 'string');
}

// The connected drive whose mount point holds a path (the longest one), or null:
// its mount point and its name, the drive's label (else the last part of the
// mount point), as the back end names it everywhere else. Drives are found by
// where they are mounted, never by a path pattern: a folder that only looks
// like a drive's place (/mnt/x with drives at /mnt/x/A and /mnt/x/B) is no
// drive. The system root does not count.
function bekannteWurzel(p) {
  let beste = null;
  for (const platte of bekanntePlatten) {
    const w = platte.pfad.replace(/\/+$/, '');
    if (!w) continue;
    if ((p === w || p.startsWith(w + '/')) && (!beste || w.length > beste.wurzel.length)) {
      const name = typeof platte.name === 'string' && platte.name.trim() ? platte.name : w.split('/').pop();
      beste = {wurzel: w, name};
    }
  }
  return beste;
}

function laufwerk(p) {
  if (!p) return '';
  const win = winLaufwerk(p);
  if (win) return win.toUpperCase();
  const medien = bekannteWurzel(p);
  if (medien) return medien.name;
  const teile = p.split('/').filter((t) => t);
  return teile.length ? teile[teile.length - 1] : p;
}

function plattenWurzel(p) {
  if (!p) return '';
  const win = winLaufwerk(p);
  if (win) return `${win.toUpperCase()}\\`;
  const medien = bekannteWurzel(p);
  return medien ? medien.wurzel : p;
}

// The one-line message at the bottom; a new one replaces the old and stays its full time.
// It sits in a live region, so a screen reader says it too: a failure (`laut`)
// in the assertive one, which interrupts, anything else in the polite one.
let toastUhr = null;
function toast(text, laut) {
  const t = $('toast');
  const bereich = $(laut ? 'meldungLaut' : 'meldungLeise');
  if (t.parentElement !== bereich) bereich.append(t);
  t.textContent = String(text);
  // Above the footer, however many lines it takes.
  const fuss = document.querySelector('footer');
  t.style.bottom = fuss ? `${fuss.offsetHeight + 10}px` : '';
  t.hidden = false;
  clearTimeout(toastUhr);
  toastUhr = setTimeout(() => { t.hidden = true; }, 3200);
}

// A failure's one-line text as a toast that interrupts.
function fehlerToast(e) {
  toast(fehlerText(e), true);
}

// A whole number with a comma between each group of three digits: "3,000".
function gruppiert(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// A count and its noun, singular for one: "1 file", "3,000 files".
function anzahl(n, wort, mehrzahl) {
  return `${gruppiert(n)} ${Number(n) === 1 ? wort : mehrzahl || `${wort}s`}`;
}

// The confirm dialog. Questions wait in line: a newer question never swallows an open one.
const fragen = [];
let frageOffen = null;
function ask(optionen) {
  return new Promise((antworten) => {
    fragen.push({optionen: optionen || {}, antworten});
    naechsteFrage();
  });
}
function naechsteFrage() {
  if (frageOffen || !fragen.length) return;
  frageOffen = fragen.shift();
  const o = frageOffen.optionen;
  $('askEyebrow').textContent = o.eyebrow || 'Please confirm';
  $('askTitle').textContent = o.title || '';
  $('askText').textContent = o.text || '';
  $('askYes').textContent = o.yes || 'OK';
  $('askNo').textContent = o.no || 'Cancel';
  $('askYes').className = o.safe ? 'ghost' : 'primary';
  $('askNo').className = o.safe ? 'primary' : 'ghost';
  $('ask').hidden = false;
}
// Takes back the questions asked for the card at `quelle` (its `quelle`
// option): one waiting goes, the open one closes answering null, and the next shows.
function fragenZuruecknehmen(quelle) {
  for (let i = fragen.length - 1; i >= 0; i--) {
    if (fragen[i].optionen.quelle === quelle) fragen.splice(i, 1)[0].antworten(null);
  }
  if (frageOffen && frageOffen.optionen.quelle === quelle) {
    const offen = frageOffen;
    frageOffen = null;
    $('ask').hidden = true;
    offen.antworten(null);
    naechsteFrage();
  }
}
function frageBeantworten(ja) {
  if (!frageOffen) return;
  const offen = frageOffen;
  frageOffen = null;
  $('ask').hidden = true;
  offen.antworten(ja);
  naechsteFrage();
}
$('askYes').addEventListener('click', () => frageBeantworten(true));
$('askNo').addEventListener('click', () => frageBeantworten(false));
