"""Helpers for the page tests: real volumes for destinations and quick picks,
and a hold on the page's calls so that a test can answer the native folder
picker or let answers of the back end arrive in another order."""
import os
import subprocess
import tempfile

# Installed once per page: every call of the bridge passes through
# `__halt.vor(nachricht)`; a test may answer it itself (`__halt.antworten`,
# command name to a value) or hold back a command's answers
# (`__halt.halten`, a set of command names) and release them in any order.
HALT_SKRIPT = r"""
if (!window.__halt) {
  const post = window.webkit.messageHandlers.ovrel;
  const echt = post.postMessage.bind(post);
  const halt = {antworten: {}, halten: new Set(), gehalten: [], gesendet: []};
  post.postMessage = (text) => {
    const n = JSON.parse(text);
    halt.gesendet.push(n);
    if (Object.prototype.hasOwnProperty.call(halt.antworten, n.cmd))
      return Promise.resolve(JSON.stringify({ok: true, value: halt.antworten[n.cmd]}));
    const antwort = echt(text);
    if (!halt.halten.has(n.cmd)) return antwort;
    return new Promise((fertig) => halt.gehalten.push({n, los: () => antwort.then(fertig)}));
  };
  window.__halt = halt;
}
"""


def einbinden(lauf):
    lauf.driver.execute_script(HALT_SKRIPT)


class Tmpfs:
    """A tmpfs of its own: a destination on a file system no other one shares."""

    def __init__(self, ordner, megabytes=8):
        self.pfad = ordner
        os.makedirs(ordner, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={megabytes}m", "tmpfs", ordner], check=True)

    def weg(self):
        subprocess.run(["umount", "-l", self.pfad], check=False)


class Platte:
    """An ext4 image with a label, loop-mounted: a drive the quick picks offer."""

    def __init__(self, ordner, label):
        self.pfad = os.path.join(ordner, label)
        self.bild = os.path.join(ordner, label + ".img")
        os.makedirs(self.pfad, exist_ok=True)
        with open(self.bild, "wb") as f:
            f.truncate(16 * 1024 * 1024)
        subprocess.run(["mkfs.ext4", "-q", "-F", "-L", label, self.bild], check=True)
        subprocess.run(["mount", "-o", "loop", self.bild, self.pfad], check=True)

    def weg(self):
        subprocess.run(["umount", "-d", self.pfad], check=False)
