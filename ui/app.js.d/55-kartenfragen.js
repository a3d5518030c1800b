// The card questions: who shoots with a new camera (or what it is called),
// and what a card that was already saved brings into its new folder.

let current = null;   // the `unknown_camera` payload whose dialog is open

function benenntNachKamera() {
  return !!(state && state.config && state.config.benennung === 'camera');
}

function freierKameraName(namen) {
  for (let n = 1; ; n++) {
    const name = `Cam${kartenNr(n)}`;
    if (!namen.includes(name)) return name;
  }
}

// The model word of a device label: its part before the first " · " without the maker.
function modellWort(label) {
  const worte = String(label || '').split(' · ')[0].trim().split(/\s+/);
  return worte.length > 1 ? worte.slice(1).join(' ') : '';
}

function nextAssign() {
  if (current || !assignQueue.length) return;
  current = assignQueue.shift();
  const p = current;
  const kamera = benenntNachKamera();
  const rekorder = !!p.audio;
  $('assignLabel').textContent = p.label || '';
  // The volume asked about, so that a drive can be told from a card.
  $('assignLaufwerk').textContent = p.laufwerk
    ? `On the volume ${p.laufwerk}${p.groesse ? ` (${size(p.groesse)})` : ''}` : '';
  $('assignLaufwerk').hidden = !p.laufwerk;
  $('assignName').value = '';
  $('assignChips').replaceChildren();
  $('assignEyebrow').textContent = rekorder ? 'New audio recorder detected' : 'New camera detected';
  $('assignFrage').textContent = kamera
    ? (rekorder ? 'What should this recorder be called, e.g. Sound or Mix01?' : 'What should this camera be called, e.g. Cam02 or FX6?')
    : (rekorder ? 'Who records sound with this recorder?' : 'Who shoots with this camera?');
  const geraet = rekorder ? 'recorder' : 'camera';
  $('assignMerkt').textContent = String(p.label || '').includes('no serial number')
    ? `This ${geraet} writes no serial number, so ovrel can't tell two ${geraet}s of this model apart. ` +
      'ovrel remembers the name for cards that look like this one – check the name on each card.'
    : `ovrel remembers it, so every card from this ${geraet} is handled automatically from now on.`;
  $('assignName').placeholder = kamera ? (rekorder ? 'Recorder name' : 'Camera name')
    : (rekorder ? 'Sound mixer name' : 'Operator name');

  const namen = Array.isArray(state && state.operators) ? [...state.operators] : [];
  const vorschlaege = [...namen];
  const frei = freierKameraName(namen);
  if (kamera) {
    for (const extra of [frei, modellWort(p.label)]) {
      if (extra && !vorschlaege.includes(extra)) vorschlaege.push(extra);
    }
    $('assignName').value = frei;
  }
  for (const name of vorschlaege) {
    const chip = neu('button', '', name);
    chip.type = 'button';
    chipWaehlen(chip, false);
    chip.addEventListener('click', () => {
      $('assignName').value = name;
      for (const c of $('assignChips').children) chipWaehlen(c, c === chip);
    });
    $('assignChips').append(chip);
  }
  $('assign').hidden = false;
  // The name offered is selected, so the first key typed replaces it. Looked
  // at again once the dialog has taken the focus, but only while the field
  // still holds what it was opened with: keys typed in between are kept.
  const vorbelegt = $('assignName').value;
  $('assignName').select();
  setTimeout(() => {
    if (current === p && $('assignName').value === vorbelegt) $('assignName').select();
  }, 50);
}

function closeAssign() {
  $('assign').hidden = true;
  current = null;
  nextAssign();
}

async function assignBestaetigen() {
  if (!current) return;
  const name = $('assignName').value.trim();
  if (!name) {
    $('assignName').focus();
    return;
  }
  const p = current;
  try {
    await befehl('assign_operator', {key: p.key, name, volume: p.volume});
  } catch (e) {
    fehlerToast(e);
    return;
  }
  if (current === p) closeAssign();
  refresh().catch((e) => fehlerToast(e));
}

$('assignOk').addEventListener('click', assignBestaetigen);
$('assignName').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') assignBestaetigen();
});
$('assignCancel').addEventListener('click', async () => {
  if (!current) return;
  const p = current;
  try {
    await befehl('cancel_assign', {volume: p.volume});
  } catch (e) {
    fehlerToast(e);
    return;
  }
  cards.delete(p.id);
  render();
  if (current === p) closeAssign();
});

// A card given up while it waited for an answer (its drive went away): its
// questions close, the next card's shows, and its tile goes.
function karteAufgegeben(p) {
  if (!p || typeof p.volume !== 'string') return;
  for (let i = assignQueue.length - 1; i >= 0; i--) {
    if (assignQueue[i].volume === p.volume) assignQueue.splice(i, 1);
  }
  if (current && current.volume === p.volume) closeAssign();
  fragenZuruecknehmen(p.volume);
  if (typeof p.id === 'string' && cards.has(p.id) && !cards.get(p.id).history) {
    cards.delete(p.id);
    render();
  }
}

// The resume question; questions wait in the confirm dialog's line, so each answer reaches its own card.
async function fortsetzungWaehlen(p) {
  if (!p) return;
  const neuAnzahl = Number(p.neu) || 0;
  const frueher = Array.isArray(p.frueher) ? p.frueher.join(', ') : '';
  const nurNeue = await ask({
    eyebrow: 'Card already saved',
    title: `${neuAnzahl} new file${neuAnzahl === 1 ? '' : 's'} on ${p.label || ''}`,
    text: `This card was already saved and verified as ${frueher}. ovrel never adds files to a card folder ` +
      'that\'s already saved – that would break ovrel\'s safety rules (the verified copy and its ASC MHL must ' +
      'stay untouched). The new card folder can hold only the new clips, or the whole card again ' +
      `(${anzahl(p.alle, 'file')}).`,
    yes: 'Only new clips',
    no: 'Whole card',
    quelle: p.volume,
  });
  if (nurNeue === null) return;  // the card went away
  try {
    await befehl('fortsetzung_waehlen', {volume: p.volume, nurNeue});
  } catch (e) {
    fehlerToast(e);
  }
}
