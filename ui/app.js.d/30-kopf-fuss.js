// Header controls, the banner's button and the footer's indicators.

$('production').addEventListener('click', async () => {
  try {
    await befehl('projekt_schliessen');
  } catch (e) {
    fehlerToast(e);
    return;
  }
  await refresh().catch((e) => fehlerToast(e));
  // The button is gone with its view: the overview's first control takes the focus.
  await projekteGezeichnet;
  const erste = ersteSteuerung();
  if (erste) erste.focus();
});

// Card-log menu: a menu button. Opened, its first entry (or with the Up
// arrow its last) has the focus; the arrows, Home and End move between the
// entries; Escape closes it with the focus on its button (15-fokus.js), and
// so does leaving it with Tab or a click anywhere.
function exportEintraege() {
  return [...$('exportMenu').querySelectorAll('[role="menuitem"]')];
}

function exportOeffnen(welcher) {
  $('exportMenu').hidden = false;
  const eintraege = exportEintraege();
  const ziel = welcher === 'letzter' ? eintraege[eintraege.length - 1] : eintraege[0];
  if (ziel) ziel.focus();
}

$('exportBtn').addEventListener('click', (e) => {
  e.stopPropagation();
  if ($('exportMenu').hidden) exportOeffnen('erster');
  else $('exportMenu').hidden = true;
});
$('exportBtn').addEventListener('keydown', (e) => {
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
  e.preventDefault();
  exportOeffnen(e.key === 'ArrowUp' ? 'letzter' : 'erster');
});
$('exportMenu').addEventListener('keydown', (e) => {
  const eintraege = exportEintraege();
  const i = eintraege.indexOf(document.activeElement);
  const n = eintraege.length;
  const ziel = {
    ArrowDown: eintraege[(i + 1) % n],
    ArrowUp: eintraege[(i - 1 + n) % n],
    Home: eintraege[0],
    End: eintraege[n - 1],
  }[e.key];
  if (!ziel) return;
  e.preventDefault();
  ziel.focus();
});
document.addEventListener('click', () => { $('exportMenu').hidden = true; });
// Whoever closes the list, its button says whether it is open.
new MutationObserver(() => {
  $('exportBtn').setAttribute('aria-expanded', $('exportMenu').hidden ? 'false' : 'true');
}).observe($('exportMenu'), {attributes: true, attributeFilter: ['hidden']});

for (const knopf of $('exportMenu').querySelectorAll('[data-export]')) {
  knopf.addEventListener('click', () => {
    // The list closes with the click: the keyboard goes back to its button.
    $('exportBtn').focus();
    exportieren(knopf.dataset.export).catch((e) => fehlerToast(e));
  });
}

async function exportieren(art) {
  const produktion = ((state && state.config && state.config.production) || '').trim();
  const name = `Card log ${produktion}`.trim();
  if (art === 'pdf' && aufLinux()) {
    // No PDF writer here: the browser report opens at once, without asking for a file name.
    await befehl('open_report');
    toast('PDF export is not available on Linux – report opened in your browser instead (Ctrl+P → Save as PDF)');
    return;
  }
  if (art === 'pdf') {
    const ziel = await speichernWaehlen({defaultPath: `${name}.pdf`, filters: [{name: 'PDF', extensions: ['pdf']}]});
    if (!ziel) return;
    toast('Creating PDF …');
    try {
      await befehl('pdf_bericht', {target: ziel});
      toast('PDF report saved');
    } catch (e) {
      await befehl('open_report');
      toast(`${fehlerText(e)} – report opened in your browser instead (⌘P → Save as PDF)`, true);
    }
    return;
  }
  const ziel = await speichernWaehlen({defaultPath: `${name}.${art}`,
    filters: [{name: art.toUpperCase(), extensions: [art]}]});
  if (!ziel) return;
  await befehl('export', {kind: art, target: ziel});
  toast('Card log saved');
}

// Banner button: adopt the drive now at a destination's place, or open the settings.
$('bannerBtn').addEventListener('click', async () => {
  if (state && state.platte_fremd) {
    const ja = await ask({
      eyebrow: 'Different drive',
      title: 'Use the drive that is connected now?',
      text: 'The drive connected at this project\'s place is not the one you chose for it. ' +
        'Only continue if this is the right drive for this project.',
      yes: 'Use this drive', no: 'Cancel', safe: true,
    });
    if (!ja) return;
    try {
      await befehl('platten_uebernehmen');
    } catch (e) {
      fehlerToast(e);
    }
    await refresh().catch((e) => fehlerToast(e));
    return;
  }
  openSettings();
});
$('bannerSettingsBtn').addEventListener('click', () => openSettings());

// Space forecast: the drive with the least free space decides.
function showSpace(platz) {
  const s = $('space');
  const platten = (platz && platz.platten) || [];
  if (!platten.length) {
    s.hidden = true;
    return;
  }
  s.hidden = !projektOffen();
  const zeilen = platten.map((p) => `${p.name}: ${size(p.frei)} free`);
  if (platz.karte !== null && platz.karte !== undefined) zeilen.push(`Average card: ${size(platz.karte)}`);
  // Before the first card: the free space of the drive with the least, named
  // as the forecast names it when there is more than one drive.
  if (platz.karten === null || platz.karten === undefined) {
    const knapp = platten.reduce((a, b) => ((Number(b.frei) || 0) < (Number(a.frei) || 0) ? b : a));
    setzen(s, `${size(Number(knapp.frei) || 0)} free${platten.length > 1 ? ` on ${knapp.name}` : ''}`, 'space', zeilen.join('\n'));
    return;
  }
  const n = platz.karten;
  setzen(s, n === 0 ? `No room for another card on ${platz.engpass}`
    : `Room for ~${anzahl(n, 'card')}${platten.length > 1 ? ` (${platz.engpass})` : ''}`, n < 3 ? 'space warn' : 'space', zeilen.join('\n'));
}

// Backup-sync indicator.
function syncErlaubt() {
  const cfg = (state && state.config) || {};
  return (cfg.backups || []).length > 0 && cfg.sync !== false;
}

// The destinations set now, and those a state names as compared, in one form:
// a state about other destinations (a cycle that began before they changed)
// says nothing of these.
function syncSchluessel() {
  const cfg = (state && state.config) || {};
  return JSON.stringify([cfg.production || '', cfg.dest_a || '', cfg.backups || []]);
}

function syncUeber(p) {
  const z = p.destinations;
  if (!z || typeof z !== 'object') return null;
  return JSON.stringify([z.production || '', z.dest_a || '', z.backups || []]);
}

function syncPruefend(s) {
  setzen(s, 'Backup sync: checking …', 'sync', null);
}

// The back end says what the indicator shows, in the snapshot (`sync`, null
// while hidden) and in every `sync` event, the same way for the phone: a
// destination problem pauses it, destinations no cycle has compared yet
// show it checking.
function syncStand(p) {
  if (!p || typeof p !== 'object') {
    $('sync').hidden = true;
    return;
  }
  showSync(p);
}

// A cycle's conflicts under their headings, for the tooltip: the files that
// differ on a backup, and those not copied for their names (a name the
// backup can't store, or takes for another file's). `mitKoepfen` false: the
// entries alone, one per conflict.
function konfliktListe(p, mitKoepfen = true) {
  const anders = Array.isArray(p.conflicts) ? p.conflicts : [];
  const namen = Array.isArray(p.names) ? p.names : [];
  if (!mitKoepfen) return [...anders, ...namen];
  return [...(anders.length ? ['Different on backup, not overwritten:', ...anders] : []),
    ...(namen.length ? ['Not copied, for their names:', ...namen] : [])];
}

function showSync(p) {
  const s = $('sync');
  s.hidden = !(projektOffen() && syncErlaubt());
  const ueber = syncUeber(p);
  if (p.state === 'checking' || (p.state !== 'running' && ueber !== null && ueber !== syncSchluessel())) {
    syncPruefend(s);
    return;
  }
  if (p.state === 'paused') {
    setzen(s, 'Backup sync paused', 'sync warn', p.message || '');
    return;
  }
  let text, klasse = 'sync', titel = '';
  if (p.state === 'running') {
    text = 'Syncing backup …';
  } else if (p.state === 'ok') {
    text = p.waiting ? 'Backup sync: waiting for files' : 'Backup in sync';
    klasse = 'sync ok';
  } else if (p.state === 'conflict') {
    const zahl = konfliktListe(p, false).length;
    text = `Backup: ${zahl} conflict${zahl === 1 ? '' : 's'}`;
    titel = konfliktListe(p).join('\n');
    klasse = 'sync warn';
  } else if (p.state === 'incomplete') {
    // A card folder that isn't (wholly) on a backup is named right in the footer.
    const karten = Array.isArray(p.incomplete) ? p.incomplete : [];
    text = karten.length > 1 ? `${karten[0]} (+${karten.length - 1} more)` : karten[0] || '';
    titel = [...karten, ...konfliktListe(p)].join('\n');
    klasse = 'sync warn';
  } else {
    text = 'Backup sync error';
    titel = p.message || '';
    klasse = 'sync error';
  }
  setzen(s, text, klasse, titel || text);
}

// Between events: a destination problem in a snapshot pauses a visible
// indicator, and a pause left without one shows it checking.
function syncPausieren(fehler) {
  const s = $('sync');
  if (fehler && !s.hidden) {
    setzen(s, 'Backup sync paused', 'sync warn', fehler);
  } else if (!fehler && s.textContent === 'Backup sync paused') {
    syncPruefend(s);
  }
}

// Frame.io upload indicator; once shown it stays.
function onFrameio(p) {
  const f = $('fio');
  f.hidden = false;
  f.className = 'sync';
  f.removeAttribute('title');
  if (p.state === 'uploading') {
    f.textContent = `Frame.io: ${p.card || ''} ${Math.floor((Number(p.progress) || 0) * 100)} %`;
  } else if (p.state === 'done') {
    f.textContent = `Frame.io: ${p.card || ''} uploaded`;
    f.classList.add('ok');
    toast(`${p.card || ''}: ${anzahl(p.files || 0, 'clip')} uploaded to Frame.io`);
  } else {
    f.textContent = 'Frame.io upload failed';
    f.title = `${p.card || ''}: ${p.message || ''}`;
    f.classList.add('error');
    toast(`Frame.io: ${p.message || ''}`, true);
  }
  if (!f.title) f.title = f.textContent;
}
