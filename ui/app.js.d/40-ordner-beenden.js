// Add folder (button and dropped folders) and the quit question.

function ordnerSichern(pfade) {
  const liste = (Array.isArray(pfade) ? pfade : []).filter((p) => typeof p === 'string' && p);
  if (!liste.length) return Promise.resolve();
  return befehl('ordner_sichern', {pfade: liste}).catch((e) => toast(fehlerText(e)));
}

$('folderBtn').addEventListener('click', async () => {
  let antwort;
  try {
    antwort = await bruecke.dialog.open({directory: true, multiple: true, title: 'Choose folders to back up'});
  } catch (e) {
    toast(fehlerText(e));
    return;
  }
  if (!antwort) return;
  await ordnerSichern(Array.isArray(antwort) ? antwort : [antwort]);
});

function beendenFragen() {
  bruecke.dialog.ask(
    'A card is still being copied. If you quit now, it isn\u2019t saved yet \u2013 insert it again later to resume.',
    {title: 'Quit ovrel?', kind: 'warning', okLabel: 'Quit anyway', cancelLabel: 'Keep copying'})
    .then((ja) => { if (ja) befehl('beenden').catch(() => {}); })
    .catch(() => {});
}
