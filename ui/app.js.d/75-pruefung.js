// The drive check: choose a folder, start `check_drive`, and follow its
// `check` events in the dialog: progress while it reads, then card by card
// what is intact, changed, missing, unreadable or new. The result never reads
// as all good when nothing was checked, a drive went away during the check
// or a card's ASC MHL history wasn't updated.

let checkPath = null;
let checkMeldungen = 0;  // `check` events seen, so a late start answer can't cover a newer view

function pruefungBraucht(k) {
  return !!k.fehler || (Array.isArray(k.fehlend) && k.fehlend.length > 0) ||
    (Array.isArray(k.abweichend) && k.abweichend.length > 0) ||
    (Array.isArray(k.unlesbar) && k.unlesbar.length > 0);
}

function revealText() {
  const p = state && state.plattform;
  if (p === 'windows') return 'Show in Explorer';
  if (p === 'linux') return 'Show in Files';
  return 'Show in Finder';
}

function pruefZeilen(k) {
  const zeilen = [];
  for (const p of k.abweichend || []) zeilen.push(`changed: ${p}`);
  for (const p of k.fehlend || []) zeilen.push(`missing: ${p}`);
  for (const p of k.unlesbar || []) zeilen.push(`couldn't be read: ${p}`);
  if (k.fehler) zeilen.push(String(k.fehler));
  if (k.hinweis) zeilen.push(String(k.hinweis));
  const neuDa = Array.isArray(k.neu) ? k.neu : [];
  for (const p of neuDa.slice(0, 5)) zeilen.push(`not in MHL: ${p}`);
  if (neuDa.length > 5) zeilen.push(`… ${neuDa.length - 5} more not in MHL`);
  return zeilen;
}

// How a card came out, as its status word says it: "Problem" where files
// are changed, missing or unreadable, the folder couldn't be checked or its ASC MHL
// history couldn't record the check; "Warning" where every file matched but
// its note says what needs a look; else "OK". The heading counts the first two.
function historieFehlt(k) {
  return String(k.hinweis || '').startsWith('ASC MHL history not updated');
}

function pruefStand(k) {
  if (pruefungBraucht(k) || historieFehlt(k)) return 'bad';
  return k.hinweis ? 'warn' : 'ok';
}

const PRUEF_WORT = {bad: 'Problem', warn: 'Warning', ok: 'OK'};

function pruefKarte(k) {
  const stand = pruefStand(k);
  const block = neu('li', `check-card ${stand}`);
  block.tabIndex = -1;
  block.append(neu('span', 'st', PRUEF_WORT[stand]), neu('b', null, k.ordner || ''),
    neu('span', 'muted', ` · ${Number(k.ok) || 0}/${anzahl(Number(k.dateien) || 0, 'file')}`));
  const zeilen = pruefZeilen(k);
  if (zeilen.length) {
    const liste = neu('ul');
    for (const z of zeilen) liste.append(neu('li', null, z));
    block.append(liste);
  }
  return block;
}

function checkLaeuft(p) {
  $('checkTitle').textContent = 'Reading every file back …';
  $('checkText').textContent = p.card ? String(p.card) : (checkPath || '');
  $('checkBar').hidden = false;
  const prozent = Math.min(100, Math.max(0, Math.round((Number(p.progress) || 0) * 100)));
  $('checkBar').firstElementChild.style.width = `${prozent}%`;
  $('checkBar').setAttribute('aria-valuenow', String(prozent));
  $('checkList').replaceChildren();
  $('checkReveal').hidden = true;
  $('checkLaufwerk').hidden = true;
}

// Which drive the check read, by its label and its file system's identity:
// two drives of one name mounted at one place, one after the other, are told apart.
function checkLaufwerke(karten) {
  const namen = [];
  for (const k of karten) if (k.laufwerk && !namen.includes(String(k.laufwerk))) namen.push(String(k.laufwerk));
  $('checkLaufwerk').textContent = namen.length ? `${namen.length === 1 ? 'Drive' : 'Drives'} read: ${namen.join(', ')}` : '';
  $('checkLaufwerk').hidden = !namen.length;
}

// With files changed, missing or unreadable: what the check did. It left every file as
// it found it (problems are shown, never repaired); the cards whose history
// recorded the check got a verified entry, said only when there are such cards.
function befundText(karten) {
  const eingetragen = karten.filter((k) => pruefStand(k) !== 'bad');
  if (!eingetragen.length) return 'The check left every file as it found it.';
  const welche = eingetragen.length === 1 ? 'the card' : 'each card';
  const markiert = eingetragen.some((k) => pruefStand(k) === 'warn') ? 'not marked Problem' : 'marked OK';
  return `The check left every file as it found it; ${welche} ${markiert} got a verified entry in its ASC MHL history.`;
}

function checkErgebnis(p) {
  const r = p.result || {};
  const karten = Array.isArray(r.karten) ? r.karten.filter((k) => k && typeof k === 'object') : [];
  const dateien = Number(r.dateien) || 0;
  const probleme = karten.filter((k) => pruefStand(k) === 'bad');
  const warnungen = karten.filter((k) => pruefStand(k) === 'warn');
  const achtung = [...probleme, ...warnungen];

  $('checkBar').hidden = true;
  checkLaufwerke(karten);
  $('checkReveal').textContent = revealText();
  $('checkReveal').hidden = false;

  const gelesen = `${anzahl(dateien, 'file')} · ${size(r.bytes)} read back and compared with ` +
    `${dateien === 1 ? 'its ASC MHL checksum' : 'their ASC MHL checksums'}.`;
  // A drive gone during the check: that first, and what to do.
  const verloren = Array.isArray(r.verloren) ? r.verloren.map(String) : [];
  if (verloren.length) {
    $('checkTitle').textContent = verloren.length === 1 ? 'A drive went away during the check'
      : `${verloren.length} drives went away during the check`;
    $('checkText').textContent = `${verloren.join(' ')} ${gelesen}`;
  } else if (achtung.length) {
    // One card checked is "the card", as when it is verified.
    $('checkTitle').textContent = karten.length === 1 ? 'The card needs attention'
      : `${achtung.length} of ${anzahl(karten.length, 'card')} ${achtung.length === 1 ? 'needs' : 'need'} attention`;
    const ohneHistorie = probleme.filter(historieFehlt);
    let text;
    if (probleme.length > ohneHistorie.length) {
      text = befundText(karten);
    } else if (ohneHistorie.length) {
      text = karten.length === 1 ? 'Every file matched, but the card\'s ASC MHL history couldn\'t be updated.'
        : 'Every file matched, but not every card\'s ASC MHL history could be updated.';
    } else {
      text = `Every file matched – the note under ${warnungen.length === 1 ? 'the card' : 'each card'} marked ` +
        'Warning says what needs a look.';
    }
    $('checkText').textContent = `${gelesen} ${text}`;
  } else if (!karten.length || !dateien) {
    $('checkTitle').textContent = 'Nothing was checked';
    $('checkText').textContent = 'No file was read back – no card folder was checked.';
  } else {
    $('checkTitle').textContent = karten.length === 1 ? 'The card is verified' : `All ${karten.length} cards verified`;
    $('checkText').textContent = `${gelesen} A verified entry was added to ` +
      `${karten.length === 1 ? 'the card\'s' : 'each card\'s'} ASC MHL history.`;
  }

  const liste = $('checkList');
  liste.replaceChildren();
  for (const k of achtung) liste.append(pruefKarte(k));
  for (const k of karten) if (!achtung.includes(k)) liste.append(pruefKarte(k));
  if (liste.firstElementChild) liste.firstElementChild.tabIndex = 0;
}

// The result is one stop of Tab, at the card the keyboard was on last; the
// arrows, Home and End go from card to card, and the list scrolls the card
// into view.
$('checkList').addEventListener('keydown', (e) => {
  const karten = [...$('checkList').children];
  const i = karten.indexOf(document.activeElement);
  if (i < 0) return;
  const ziel = {
    ArrowDown: karten[Math.min(i + 1, karten.length - 1)],
    ArrowUp: karten[Math.max(i - 1, 0)],
    Home: karten[0],
    End: karten[karten.length - 1],
  }[e.key];
  if (!ziel) return;
  e.preventDefault();
  ziel.focus();
});
$('checkList').addEventListener('focusin', (e) => {
  if (e.target.parentElement !== $('checkList')) return;
  for (const k of $('checkList').children) k.tabIndex = k === e.target ? 0 : -1;
});

// Draws one `check` payload; every event shows the dialog again.
function showCheck(p, vomStart) {
  if (!vomStart) checkMeldungen++;
  p = p || {};
  $('check').hidden = false;
  if (p.state === 'running') checkLaeuft(p);
  else checkErgebnis(p);
}

async function checkStarten() {
  const optionen = {title: 'Choose a drive or production to check'};
  const start = state && state.config && state.config.dest_a;
  if (start) optionen.defaultPath = start;
  let gewaehlt;
  try {
    gewaehlt = await ordnerWaehlen(optionen);
  } catch (e) {
    fehlerToast(e);
    return;
  }
  if (Array.isArray(gewaehlt)) gewaehlt = gewaehlt[0];
  if (typeof gewaehlt !== 'string' || !gewaehlt) return;
  checkPath = gewaehlt;
  const vorher = checkMeldungen;
  try {
    await befehl('check_drive', {path: gewaehlt});
  } catch (e) {
    fehlerToast(e);
    return;
  }
  if (checkMeldungen === vorher) showCheck({state: 'running', progress: 0, card: ''}, true);
}

$('checkBtn').addEventListener('click', () => { checkStarten(); });
$('checkClose').addEventListener('click', () => { $('check').hidden = true; });
$('checkReveal').addEventListener('click', () => {
  if (checkPath) befehl('reveal', {path: checkPath}).catch(() => {});
});
