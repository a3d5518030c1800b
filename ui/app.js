'use strict';
// Start-up: listeners first, then the state; a failed first read says so and tries again.
const ereignisse = ['card', 'card_id', 'unknown_camera', 'projekt_waehlen', 'fortsetzung', 'ejected',
  'laufwerke', 'beenden_fragen', 'notice', 'sync', 'check', 'frameio'];
const gehoert = [];
for (const name of ereignisse) {
  window.ovrel.listen(name, (e) => { gehoert.push(e); });
}
window.ovrel.listen('beenden_fragen', () => {
  window.ovrel.dialog.ask(
    'A card is still being copied. If you quit now, it isn\u2019t saved yet \u2013 insert it again later to resume.',
    {title: 'Quit ovrel?', kind: 'warning', okLabel: 'Quit anyway', cancelLabel: 'Keep copying'})
    .then((ja) => { if (ja) window.ovrel.invoke('beenden'); })
    .catch(() => {});
});
window.__gehoert = gehoert;

function zeigen(state) {
  document.getElementById('produktion').textContent = state && state.config ? (state.config.production || '') : '';
  document.getElementById('meldung').textContent = '';
}

function laden() {
  window.ovrel.invoke('get_state').then(zeigen).catch((fehler) => {
    document.getElementById('meldung').textContent = String(fehler);
    setTimeout(laden, 2000);
  });
}
laden();
