"""A view of the page as a person sees it and as axe-core reads it: the window
at a given size, the page laid out and still, whatever is cut or spills over
the window's edge, tiles lying on one another, and axe-core's findings.
`Ansicht` is a mixin for the page tests (beside `seite_test.Seitenlauf`,
whose `js` and `js_async` it uses); it loads axe-core in `setUpClass`."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import ARTEFAKTE, warten  # noqa: E402

# scripts/setup installs axe-core into the build folder, beside the artefacts.
AXE = os.path.join(os.path.dirname(ARTEFAKTE), "axe", "node_modules", "axe-core", "axe.min.js")
AXE_SEKUNDEN = 60

# Every shown element under the root (a selector) whose content doesn't fit
# its box: wider than it (cut, or spilling out sideways, or making its
# scroller scroll sideways), taller than a box that doesn't scroll, or
# reaching past the window's edge where nothing scrolls to it. Form fields
# scroll their own text and are left out, but for a field that can't be
# edited whose text is wider than it and not in its title; so are texts only
# for screen readers, and a box whose text ends in an ellipsis while its
# title holds the whole text (the path boxes).
ABGESCHNITTEN = r"""
  const wurzel = document.querySelector(arguments[0]);
  if (!wurzel) return [{wo: arguments[0], was: 'not there'}];
  const rollt = (w) => w === 'auto' || w === 'scroll';
  const name = (e) => e.id ? '#' + e.id
    : e.tagName.toLowerCase() + (typeof e.className === 'string' && e.className.trim()
      ? '.' + e.className.trim().split(/\s+/).join('.') : '');
  const pfad = (e) => {
    const teile = [];
    for (let x = e; x && x !== document.documentElement && teile.length < 3; x = x.parentElement) teile.unshift(name(x));
    return teile.join(' > ');
  };
  const rolltSenkrecht = (e) => {
    for (let x = e.parentElement; x && x !== document.documentElement; x = x.parentElement)
      if (rollt(getComputedStyle(x).overflowY)) return true;
    return false;
  };
  const ohneMarken = (t) => (t || '').replace(/\u200e/g, '').trim();
  const funde = [];
  for (const e of [wurzel, ...wurzel.querySelectorAll('*')]) {
    if (e.closest('[hidden], .sr-only') || !e.getClientRects().length || e instanceof SVGElement) continue;
    const stil = getComputedStyle(e);
    // A field that can't be edited shows its whole text, or holds it in its title.
    if (e.tagName === 'INPUT' && e.readOnly && e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1
        && e.title !== e.value)
      funde.push({wo: pfad(e), was: 'a fixed text wider than its field, without a title', text: e.value.slice(0, 80)});
    if (['INPUT', 'TEXTAREA', 'SELECT', 'OPTION', 'SCRIPT', 'STYLE', 'BR'].includes(e.tagName)) continue;
    if (stil.visibility === 'hidden' || stil.display === 'contents') continue;
    const r = e.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) continue;
    const fund = (was, weiter) => funde.push(Object.assign({wo: pfad(e), was,
      text: ohneMarken(e.textContent).slice(0, 80)}, weiter || {}));
    const ellipse = stil.textOverflow === 'ellipsis';
    const breiter = e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1;
    if (breiter && !(ellipse && ohneMarken(e.title) === ohneMarken(e.textContent)))
      fund(ellipse ? 'ends in an ellipsis' : 'wider than its box', {inhalt: e.scrollWidth, box: e.clientWidth});
    if (e.clientHeight > 0 && !rollt(stil.overflowY) && e.scrollHeight > e.clientHeight + 1)
      fund('taller than its box', {inhalt: e.scrollHeight, box: e.clientHeight});
    if (r.left < -0.5 || r.right > innerWidth + 0.5) fund('past the window\'s side', {links: r.left, rechts: r.right});
    if (r.bottom > innerHeight + 0.5 && stil.position !== 'fixed' && !rolltSenkrecht(e))
      fund('below the window', {unten: r.bottom});
  }
  return funde;"""

# Tiles that lie on one another, and in a tile a part that lies on the next
# one or outside the tile: the tile clips what sticks out.
UEBERLAPPT = r"""
  const zu_sehen = (e) => !e.closest('[hidden]') && e.getClientRects().length > 0;
  const kacheln = [...document.querySelectorAll('#grid .tile')].filter(zu_sehen);
  const titel = (e) => ((e.querySelector('.title') || {}).textContent || '') + ' / '
    + ((e.querySelector('.label') || {}).textContent || '');
  const ueber = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5
    && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
  const funde = [];
  const boxen = kacheln.map((k) => k.getBoundingClientRect());
  for (let i = 0; i < kacheln.length; i++) {
    for (let j = i + 1; j < kacheln.length; j++)
      if (ueber(boxen[i], boxen[j])) funde.push(`${titel(kacheln[i])} lies on ${titel(kacheln[j])}`);
    // A history tile out of sight has its parts not laid out (content-visibility): they are skipped.
    const teile = [...kacheln[i].children].filter((c) => !c.classList.contains('fill') && zu_sehen(c)
      && (!c.checkVisibility || c.checkVisibility({contentVisibilityAuto: true})));
    const innen = kacheln[i].getBoundingClientRect();
    teile.forEach((c, n) => {
      const r = c.getBoundingClientRect();
      if (r.top < innen.top - 0.5 || r.bottom > innen.bottom + 0.5 || r.left < innen.left - 0.5
          || r.right > innen.right + 0.5)
        funde.push(`${titel(kacheln[i])}: its ${c.className} sticks out of the tile`);
      const naechster = teile[n + 1];
      if (naechster && naechster.getBoundingClientRect().top < r.bottom - 0.5)
        funde.push(`${titel(kacheln[i])}: its ${naechster.className} lies on its ${c.className}`);
    });
  }
  return {anzahl: kacheln.length, funde};"""


def axe_lesen():
    """The axe-core script the window tests inject, as scripts/setup fetched it."""
    if not os.path.isfile(AXE):
        raise RuntimeError(f"axe-core is missing at {AXE}: scripts/setup installs it")
    with open(AXE, encoding="utf-8") as f:
        return f.read()


class Ansicht:
    """Mixin: sizes the window, waits for the page to be still, looks for what
    is cut or overlaps, and runs axe-core."""

    @classmethod
    def setUpClass(cls):
        cls.axe_skript = axe_lesen()
        super().setUpClass()

    def groesse(self, breite, hoehe):
        self.driver.set_window_size(breite, hoehe)
        self.assertTrue(warten(lambda: self.js("return [innerWidth, innerHeight];") == [breite, hoehe], 10),
                        self.js("return [innerWidth, innerHeight];"))
        self.gezeichnet()

    def gezeichnet(self):
        """Waits until every animation that ends has ended (a tile's or a dialog's
        entrance, the drawer sliding in) and two frames more: the page has laid
        out what it was given and holds still."""
        self.js_async("""
          const enden = document.getAnimations()
            .filter((a) => Number.isFinite(a.effect.getComputedTiming().endTime))
            .map((a) => a.finished.catch(() => {}));
          await Promise.all(enden);
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));""")

    def abgeschnitten(self, wurzel="body"):
        """What under `wurzel` (a selector) is cut or spills over, as a list of findings."""
        return self.js(ABGESCHNITTEN, wurzel)

    def nichts_abgeschnitten(self, wurzel="body"):
        funde = self.abgeschnitten(wurzel)
        self.assertEqual(funde, [], json.dumps(funde, indent=1, ensure_ascii=False))

    def kacheln_liegen_frei(self):
        """No tile lies on another, and in each its parts follow one another inside it.
        Gives the number of tiles shown."""
        ergebnis = self.js(UEBERLAPPT)
        self.assertEqual(ergebnis["funde"], [], "\n".join(ergebnis["funde"]))
        return ergebnis["anzahl"]

    def axe_pruefen(self):
        """axe-core over the whole page as it is shown; every finding fails, whatever its impact."""
        if not self.js("return !!window.axe;"):
            self.js(self.axe_skript + "\n;return 1;")
        # axe-core reads the whole page: on a loaded machine that takes longer than a page call.
        self.driver.set_script_timeout(AXE_SEKUNDEN)
        try:
            ergebnis = self.driver.execute_async_script(
                "const fertig = arguments[arguments.length - 1];"
                "axe.run(document, {resultTypes: ['violations']}).then((r) => fertig({"
                " regeln: r.passes.length + r.violations.length + r.incomplete.length,"
                " funde: r.violations.map((v) => ({id: v.id, impact: v.impact,"
                " knoten: v.nodes.slice(0, 4).map((n) => n.target.join(' ') + ': ' + n.failureSummary)}))}),"
                "(e) => fertig({regeln: 0, funde: [{id: 'axe failed', knoten: [String(e)]}]}));")
        finally:
            self.driver.set_script_timeout(20)
        self.assertEqual(ergebnis["funde"], [], json.dumps(ergebnis["funde"], indent=1, ensure_ascii=False))
        self.assertGreater(ergebnis["regeln"], 10)
