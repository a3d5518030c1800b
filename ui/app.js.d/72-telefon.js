// The drawer's Frame.io and phone sections. Frame.io: the upload switch,
// locked at its saved value while connecting an account is not offered.
// Phone: pairing (the QR code arrives as SVG text and is shown only as an
// image, never as markup), the pairing status and unpairing on a second click.

const UNPAIR_NOCHMAL = 'Click again to unpair';

function renderFrameio() {
  $('cfgFrameio').checked = !!(draft && draft.frameio === true);
  const eingerichtet = !!(state && state.frameio && state.frameio.eingerichtet === true);
  $('cfgFrameio').disabled = !eingerichtet;
  if (eingerichtet) return;
  $('fioStatus').textContent = 'Coming soon: every verified card straight to your Frame.io project, sorted by production, operator and card.';
  $('fioConnect').hidden = true;
  $('fioProjekt').hidden = true;
}

async function renderCompanion() {
  let s = {};
  try {
    s = (await befehl('companion_status')) || {};
  } catch (e) {
    s = {};
  }
  $('compQr').hidden = true;
  $('compPair').hidden = false;
  $('compUnpair').hidden = !s.gekoppelt;
  $('compPair').textContent = s.gekoppelt ? 'Pair another iPhone' : 'Pair iPhone';
  $('compStatus').textContent = s.gekoppelt
    ? (s.sendet ? 'Paired. ovrel sends card progress to your iPhone and Apple Watch.' : 'Paired, but not sending right now.')
    : `Follow your cards on the iPhone and Apple Watch, even away from ${aufLinux() ? 'this computer' : 'the Mac'}.`;
  $('compUnpair').textContent = 'Unpair all';
}

// The code as an image of a data: address: whatever the SVG holds, an image runs no script.
function qrZeigen(svg) {
  const bild = document.createElement('img');
  bild.alt = 'Pairing QR code';
  bild.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(String(svg || ''))}`;
  $('compQrBild').replaceChildren(bild);
}

$('compPair').addEventListener('click', async () => {
  const knopf = $('compPair');
  knopf.disabled = true;
  try {
    const a = (await befehl('companion_koppeln')) || {};
    qrZeigen(a.qr);
    $('compQr').hidden = false;
    $('compUnpair').hidden = false;
    const geraete = a.devices === undefined || a.devices === null ? 0 : Number(a.devices);
    $('compStatus').textContent = geraete ? `Paired devices: ${a.devices}` : 'Waiting for your iPhone …';
  } catch (e) {
    fehlerToast(e);
  }
  knopf.disabled = false;
});

$('compUnpair').addEventListener('click', async () => {
  const knopf = $('compUnpair');
  if (knopf.textContent !== UNPAIR_NOCHMAL) {
    knopf.textContent = UNPAIR_NOCHMAL;
    return;
  }
  knopf.disabled = true;
  try {
    await befehl('companion_entkoppeln');
    toast('All devices unpaired');
  } catch (e) {
    fehlerToast(e);
  }
  knopf.disabled = false;
  renderCompanion();
});
