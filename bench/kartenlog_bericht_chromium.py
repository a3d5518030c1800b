#!/usr/bin/env python3
"""How soon a browser shows the card-log report of a large production.
Builds the production and its report with kartenlog_bench (N entries of 100
clips, each with a real JPEG thumbnail as the program makes them), then opens
"Card log.html" in headless Chromium twice, each with a fresh profile:

  1. through the DevTools protocol (over --remote-debugging-pipe, no extra
     Python modules): from the navigation to the first contentful paint, to
     DOMContentLoaded (the whole page parsed), to the load event, and to a
     screenshot taken right after the load event ("screen_s", the figure);
     then a jump to the middle card, as with the scroll bar, until that
     screen is drawn with its thumbnails ("middle_s");
  2. `chromium --headless --screenshot`, which also waits for the load
     event: wall time from the start of the browser to its exit.

Prints one JSON line; the screenshots go to the folder.

  bench/kartenlog_bericht_chromium.py [entries=1200] [folder=/tmp/kartenlog_chromium]
      [--bench=build/bench/kartenlog_bench] [--timeout=600] [--reuse] [--no-cli] [--page=file.html]
      [--width=1280 --height=800]

Needs chromium and ffmpeg (Debian packages "chromium" and "ffmpeg"). With
--reuse the report already in the folder is opened again, not rebuilt.
"""
import argparse
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HIER = os.path.dirname(os.path.abspath(__file__))


def argumente():
    p = argparse.ArgumentParser()
    p.add_argument("entries", nargs="?", type=int, default=1200)
    p.add_argument("folder", nargs="?", default="/tmp/kartenlog_chromium")
    p.add_argument("--bench", default=os.path.join(HIER, "..", "build", "bench", "kartenlog_bench"))
    p.add_argument("--timeout", type=float, default=600)
    p.add_argument("--reuse", action="store_true")
    p.add_argument("--width", type=int, default=1280)
    p.add_argument("--height", type=int, default=800)
    p.add_argument("--page", help="open this HTML file instead of the folder's report")
    p.add_argument("--no-cli", action="store_true", help="measure through the DevTools protocol only")
    return p.parse_args()


def vorschau_jpeg(ziel):
    """A thumbnail as the program makes one: a frame scaled to 240 pixels wide at quality 5."""
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=1920x1080", "-frames:v", "1",
                    "-vf", "scale=240:-2", "-q:v", "5", "-y", ziel], check=True)


class Pipe:
    """The DevTools protocol over the browser's pipe: JSON messages ended by NUL."""

    def __init__(self, lesen, schreiben):
        self.lesen, self.schreiben = lesen, schreiben
        self.puffer = b""
        self.naechste = 0
        self.ereignisse = []

    def senden(self, methode, params=None, sitzung=None):
        self.naechste += 1
        nachricht = {"id": self.naechste, "method": methode, "params": params or {}}
        if sitzung:
            nachricht["sessionId"] = sitzung
        os.write(self.schreiben, json.dumps(nachricht).encode() + b"\0")
        return self.naechste

    def empfangen(self, frist):
        """The next message, or None when `frist` (a monotonic time) passes."""
        while b"\0" not in self.puffer:
            rest = frist - time.monotonic()
            if rest <= 0:
                return None
            bereit, _, _ = select.select([self.lesen], [], [], rest)
            if not bereit:
                return None
            stueck = os.read(self.lesen, 1 << 20)
            if not stueck:
                raise RuntimeError("the browser closed its pipe")
            self.puffer += stueck
        nachricht, self.puffer = self.puffer.split(b"\0", 1)
        return json.loads(nachricht)

    def antwort(self, kennung, frist):
        while True:
            n = self.empfangen(frist)
            if n is None:
                return None
            if n.get("id") == kennung:
                if "error" in n:
                    raise RuntimeError(str(n["error"]))
                return n.get("result", {})
            self.ereignisse.append(n)


def chromium_befehl(profil, args, breite, hoehe):
    return ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
            "--user-data-dir=" + profil, f"--window-size={breite},{hoehe}"] + args


def per_devtools(url, ziel, args):
    profil = tempfile.mkdtemp(prefix="kartenlog_chromium_")
    hin_r, hin_w = os.pipe()
    her_r, her_w = os.pipe()

    def fds():
        # By way of free numbers, as the pipes may themselves be 3 or 4.
        os.dup2(hin_r, 100)
        os.dup2(her_w, 101)
        os.dup2(100, 3)
        os.dup2(101, 4)

    env = dict(os.environ, HOME=profil)
    proc = subprocess.Popen(chromium_befehl(profil, ["--remote-debugging-pipe", "about:blank"], args.width,
                                            args.height),
                            preexec_fn=fds, close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=env)
    os.close(hin_r)
    os.close(her_w)
    pipe = Pipe(her_r, hin_w)
    ergebnis = {}
    try:
        frist = time.monotonic() + 60
        ziel_id = pipe.antwort(pipe.senden("Target.createTarget", {"url": "about:blank"}), frist)["targetId"]
        sitzung = pipe.antwort(pipe.senden("Target.attachToTarget", {"targetId": ziel_id, "flatten": True}),
                               frist)["sessionId"]
        pipe.antwort(pipe.senden("Page.enable", sitzung=sitzung), frist)
        pipe.antwort(pipe.senden("Page.setLifecycleEventsEnabled", {"enabled": True}, sitzung), frist)
        pipe.ereignisse.clear()
        start = time.monotonic()
        frist = start + args.timeout
        navigation = pipe.antwort(pipe.senden("Page.navigate", {"url": url}, sitzung), frist)
        namen = {"firstContentfulPaint": "fcp_s", "DOMContentLoaded": "parsed_s", "load": "load_s"}
        while "load_s" not in ergebnis:
            n = pipe.ereignisse.pop(0) if pipe.ereignisse else pipe.empfangen(frist)
            if n is None:
                ergebnis["timeout"] = True
                return ergebnis
            if n.get("method") != "Page.lifecycleEvent" or n["params"]["loaderId"] != navigation["loaderId"]:
                continue
            name = n["params"]["name"]
            if name in namen and namen[name] not in ergebnis:
                # The browser stamps its events with the same monotonic clock.
                stempel = n["params"]["timestamp"]
                if not start <= stempel <= time.monotonic():
                    stempel = time.monotonic()
                ergebnis[namen[name]] = round(stempel - start, 2)
        bild = pipe.antwort(pipe.senden("Page.captureScreenshot", {"format": "png"}, sitzung), frist)
        if bild is None:
            ergebnis["timeout"] = True
            return ergebnis
        ergebnis["screen_s"] = round(time.monotonic() - start, 2)
        with open(ziel, "wb") as f:
            f.write(base64.b64decode(bild["data"]))
        # Then a jump into the middle of the clips, as a reader does with the
        # scroll bar: until that screen is drawn with its pictures.
        sprung = time.monotonic()
        skript = """new Promise(fertig => {
          const karten = document.querySelectorAll('section.card');
          if (!karten.length) return fertig(0);
          const mitte = Math.floor(karten.length / 2);
          karten[mitte].scrollIntoView();
          // Only the cards in view are asked: measuring one out of sight
          // would make the browser lay it out.
          const sichtbar = () => [...karten].slice(mitte, mitte + 3).flatMap(k =>
              [...k.querySelectorAll('.clip .bild, .clip img')]).filter(b => {
            const r = b.getBoundingClientRect();
            return r.bottom > 0 && r.top < innerHeight;
          });
          // A background counts once the browser holds its picture: an image
          // of the same address is complete at once then.
          const da = b => {
            if (b.tagName == 'IMG') return b.complete;
            const i = new Image();
            i.src = getComputedStyle(b).backgroundImage.slice(5, -2);
            return i.complete && i.naturalWidth > 0;
          };
          const warten = () => requestAnimationFrame(() => {
            const bilder = sichtbar();
            bilder.length && bilder.every(da) ? requestAnimationFrame(() => fertig(bilder.length)) : warten();
          });
          warten();
        })"""
        antwort = pipe.antwort(pipe.senden("Runtime.evaluate", {"expression": skript, "awaitPromise": True},
                                           sitzung), time.monotonic() + 120)
        bild = pipe.antwort(pipe.senden("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False,
                                                                   "fromSurface": True}, sitzung),
                            time.monotonic() + 120)
        ergebnis["middle_s"] = round(time.monotonic() - sprung, 2)
        ergebnis["middle_pictures"] = antwort["result"].get("value") if antwort else None
        with open(ziel.replace(".png", "_mitte.png"), "wb") as f:
            f.write(base64.b64decode(bild["data"]))
        return ergebnis
    finally:
        proc.kill()
        proc.wait()
        os.close(her_r)
        os.close(hin_w)
        shutil.rmtree(profil, ignore_errors=True)


def per_screenshot(url, ziel, args):
    profil = tempfile.mkdtemp(prefix="kartenlog_chromium_")
    start = time.monotonic()
    try:
        proc = subprocess.run(chromium_befehl(profil, ["--screenshot=" + ziel, url], args.width, args.height),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=args.timeout,
                              env=dict(os.environ, HOME=profil))
        return {"screenshot_cli_s": round(time.monotonic() - start, 2), "ok": proc.returncode == 0 and
                os.path.exists(ziel)}
    except subprocess.TimeoutExpired:
        return {"screenshot_cli_s": None, "timeout": True}
    finally:
        shutil.rmtree(profil, ignore_errors=True)


def main():
    args = argumente()
    ordner = os.path.abspath(args.folder)
    zeile = {"entries": args.entries}
    if args.page:
        seite = os.path.abspath(args.page)
        ordner = os.path.dirname(seite)
    else:
        seite = os.path.join(ordner, "Card log.html")
        if not args.reuse:
            with tempfile.TemporaryDirectory() as tmp:
                bild = os.path.join(tmp, "vorschau.jpg")
                vorschau_jpeg(bild)
                zeile["thumbnail_bytes"] = os.path.getsize(bild)
                aus = subprocess.run([args.bench, str(args.entries), ordner, bild], check=True, capture_output=True,
                                     text=True)
            zeile["bench"] = json.loads(aus.stdout.strip().splitlines()[-1])
    zeile["html_mib"] = round(os.path.getsize(seite) / (1 << 20), 1)
    url = "file://" + seite.replace(" ", "%20")
    zeile["devtools"] = per_devtools(url, os.path.join(ordner, "erster_schirm_devtools.png"), args)
    if not args.no_cli:
        zeile["cli"] = per_screenshot(url, os.path.join(ordner, "erster_schirm_cli.png"), args)
    print(json.dumps(zeile), flush=True)


if __name__ == "__main__":
    sys.exit(main())
