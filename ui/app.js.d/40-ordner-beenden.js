// Add folder (button and dropped folders) and the quit question.

function ordnerSichern(pfade) {
  const liste = (Array.isArray(pfade) ? pfade : []).filter((p) => typeof p === 'string' && p);
  if (!liste.length) return Promise.resolve();
  return befehl('ordner_sichern', {pfade: liste}).catch((e) => fehlerToast(e));
}

$('folderBtn').addEventListener('click', async () => {
  let antwort;
  try {
    antwort = await dateiWaehlen({directory: true, multiple: true, title: 'Choose folders to back up'});
  } catch (e) {
    fehlerToast(e);
    return;
  }
  if (!antwort) return;
  await ordnerSichern(Array.isArray(antwort) ? antwort : [antwort]);
});

function beendenFragen(p) {
  // A card past its copy still writes its ASC MHL, certificate, clips or editing XML.
  const abschluss = !!(p && p.abschluss);
  const text = abschluss
    ? 'A card\u2019s ASC MHL, certificate, clips or editing XML are still being written. If you quit now, insert the card again later to finish them.'
    : 'A card is still being copied. If you quit now, it isn\u2019t saved yet \u2013 insert it again later to resume.';
  nachDialogZurueck(() => bruecke.dialog.ask(text,
    {title: 'Quit Ovrel?', kind: 'warning', okLabel: 'Quit anyway', cancelLabel: abschluss ? 'Let it finish' : 'Keep copying'}))
    .then((ja) => { if (ja) befehl('beenden').catch(() => {}); })
    .catch(() => {});
}
