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
// A part hooks into the page through `nachRefresh(fn)` (after every new
// snapshot) and `aufEreignis(name, fn)` (every back-end event by name).
// Functions of later parts that this core calls when they exist:
// renderProjekte, projektWaehlen, openSettings, showCheck, updatePruefen.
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

// The shell's native dialogs; a cancel gives null.
function ordnerWaehlen(optionen) {
  return bruecke.dialog.open(Object.assign({directory: true, multiple: false}, optionen));
}
function speichernWaehlen(optionen) {
  return bruecke.dialog.save(optionen);
}

// & < > " and the apostrophe, for the few places that still build markup.
function esc(wert) {
  return String(wert === undefined || wert === null ? '' : wert)
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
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

// The removable-media roots of this system: /Volumes/<name>, /media/<user>/<label>,
// /run/media/<user>/<label> and /mnt/<name>. Gives the root and the drive's name.
function medienWurzel(p) {
  const m = /^(\/Volumes\/([^/]+)|\/run\/media\/[^/]+\/([^/]+)|\/media\/[^/]+\/([^/]+)|\/mnt\/([^/]+))(?:\/|$)/.exec(p || '');
  if (!m) return null;
  return {wurzel: m[1], name: m[2] || m[3] || m[4] || m[5]};
}

// The known mount point that holds a path (the longest one), or null. The system root does not count.
function bekannteWurzel(p) {
  let beste = null;
  for (const platte of bekanntePlatten) {
    const w = platte.pfad.replace(/\/+$/, '');
    if (!w) continue;
    if ((p === w || p.startsWith(w + '/')) && (!beste || w.length > beste.wurzel.length)) {
      beste = {wurzel: w, name: platte.name || w.split('/').pop()};
    }
  }
  return beste;
}

function laufwerk(p) {
  if (!p) return '';
  const win = winLaufwerk(p);
  if (win) return win.toUpperCase();
  const medien = medienWurzel(p) || bekannteWurzel(p);
  if (medien) return medien.name;
  const teile = p.split('/').filter((t) => t);
  return teile.length ? teile[teile.length - 1] : p;
}

function plattenWurzel(p) {
  if (!p) return '';
  const win = winLaufwerk(p);
  if (win) return `${win.toUpperCase()}\\`;
  const medien = medienWurzel(p) || bekannteWurzel(p);
  return medien ? medien.wurzel : p;
}

// The one-line message at the bottom; a new one replaces the old and stays its full time.
let toastUhr = null;
function toast(text) {
  const t = $('toast');
  t.textContent = String(text);
  t.hidden = false;
  clearTimeout(toastUhr);
  toastUhr = setTimeout(() => { t.hidden = true; }, 3200);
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
