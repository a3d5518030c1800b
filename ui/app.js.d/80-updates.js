// Updates and feedback. The footer button offers a newer release (checked at
// start and every six hours) and installs it; the feedback dialog sends an
// idea or a bug report, with the information line below the user's words.

let update = null;  // the last offer of `update_pruefen`: {version, notes}, or null

const FEEDBACK_FRAGE = {
  idea: 'What would make ovrel better for you?',
  bug: 'What happened, and what did you expect? Which camera or card?',
};
let feedbackArt = 'idea';

function updateText() {
  return `Update to ${update.version}`;
}

async function updatePruefen() {
  let antwort = null;
  try {
    antwort = await befehl('update_pruefen');
  } catch (e) {
    antwort = null;
  }
  update = antwort && typeof antwort === 'object' && antwort.version ? antwort : null;
  const knopf = $('update');
  if (!update) {
    knopf.hidden = true;
    return;
  }
  if (!knopf.disabled) knopf.textContent = updateText();
  knopf.title = 'Install the update and restart ovrel';
  knopf.hidden = false;
}

async function updateInstallieren() {
  if (!update) return;
  const knopf = $('update');
  knopf.disabled = true;
  knopf.textContent = 'Updating …';
  try {
    await befehl('update_installieren');
  } catch (e) {
    fehlerToast(e);
  }
  knopf.disabled = false;
  if (update) knopf.textContent = updateText();
}

async function feedbackOeffnen() {
  const text = $('feedbackText');
  if (!text.value.trim()) {
    let info = '';
    try {
      info = await befehl('feedback_info');
    } catch (e) {
      info = '';
    }
    text.value = `\n\n${typeof info === 'string' ? info : ''}`;
  }
  $('feedback').hidden = false;
  text.focus();
  text.setSelectionRange(0, 0);
  text.scrollTop = 0;
}

function feedbackArtWaehlen(chip) {
  feedbackArt = chip.dataset.value;
  for (const c of $('feedbackArt').querySelectorAll('button[data-value]')) chipWaehlen(c, c === chip);
  $('feedbackFrage').textContent = FEEDBACK_FRAGE[feedbackArt] || FEEDBACK_FRAGE.idea;
  $('feedbackText').focus();
}

async function feedbackSenden() {
  const knopf = $('feedbackYes');
  knopf.disabled = true;
  knopf.textContent = 'Sending …';
  try {
    await befehl('feedback_senden', {art: feedbackArt, text: $('feedbackText').value, email: $('feedbackEmail').value});
    $('feedback').hidden = true;
    $('feedbackText').value = '';
    toast('Thank you! Your message is on its way.');
  } catch (e) {
    fehlerToast(e);
  }
  knopf.disabled = false;
  knopf.textContent = 'Send';
}

$('update').addEventListener('click', () => { updateInstallieren(); });
$('feedbackBtn').addEventListener('click', () => { feedbackOeffnen(); });
for (const chip of $('feedbackArt').querySelectorAll('button[data-value]')) {
  chip.addEventListener('click', () => feedbackArtWaehlen(chip));
}
$('feedbackNo').addEventListener('click', () => { $('feedback').hidden = true; });
$('feedbackYes').addEventListener('click', () => { feedbackSenden(); });
