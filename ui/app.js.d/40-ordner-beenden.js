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

// The quit question's texts while a card copies, while a card past its copy
// still writes its ASC MHL, certificate or editing XML or reads its clips'
// metadata and thumbnails, while a card is read before its copy (listed,
// identified, named, or waiting for the copy), while a drive check runs (it writes its ASC MHL
// generations into the card folders), while sound is synced (its XML and the
// card log), and once nothing runs any more, when nothing is cut off and its
// button says only "Quit": the shell keeps the open question to what still
// runs. Its answer stays the question's own "Quit anyway" whatever the button
// shows by then.
const BEENDEN_FRAGE = {
  kopie: {
    message: 'A card is still being copied. If you quit now, it isn\u2019t saved yet \u2013 insert it again later to resume.',
    cancelLabel: 'Keep copying'
  },
  abschluss: {
    message: 'A card\u2019s copy is done; its ASC MHL, certificate or editing XML are still being written, or its clips read for their metadata and thumbnails. If you quit now, insert the card again later to finish them.',
    cancelLabel: 'Let it finish'
  },
  lesen: {
    message: 'A card is still being read, before its copy. If you quit now, nothing of it is saved yet \u2013 insert it again later.',
    cancelLabel: 'Keep reading'
  },
  pruefung: {
    message: 'A drive check is still running. If you quit now, it stops before the cards\u2019 ASC MHL history records it \u2013 check the drive again later.',
    cancelLabel: 'Keep checking'
  },
  tonsync: {
    message: 'Sound is still being synced to picture. If you quit now, the sync stops and goes on when ovrel starts again.',
    cancelLabel: 'Let it finish'
  },
  nichts: {
    message: 'No card is being copied or written any more. Quitting now cuts no card off.',
    okLabel: 'Quit',
    cancelLabel: 'Don\u2019t quit'
  }
};

function beendenFragen(p) {
  // The payload names what runs; null is a card's copy.
  const laeuft = p && typeof p.laeuft === 'string' ? p.laeuft : 'kopie';
  const t = laeuft !== 'nichts' && Object.prototype.hasOwnProperty.call(BEENDEN_FRAGE, laeuft)
    ? BEENDEN_FRAGE[laeuft] : BEENDEN_FRAGE.kopie;
  nachDialogZurueck(() => bruecke.dialog.ask(t.message,
    {title: 'Quit ovrel?', kind: 'warning', okLabel: 'Quit anyway', cancelLabel: t.cancelLabel, beenden: BEENDEN_FRAGE}))
    .then((ja) => { if (ja) befehl('beenden').catch(() => {}); })
    .catch(() => {});
}
