#!/usr/bin/env python3
"""Runs a program without the drives that other tests mount: called inside a
private mount namespace (`unshare --mount --propagation private`), it detaches
there every loop-device mount and every drive under /media, /run/media and
/mnt, then becomes the program. Mounts made outside afterwards don't reach the
namespace; mounts made before it (a test's own tmpfs or bind mounts) stay, and
so do the drives whose mount points OVREL_EIGENE_LAUFWERKE lists (separated by
the path separator): a test's own loop-device drive.
Usage: eigene_laufwerke.py PROGRAM [ARGS...]"""
import os
import subprocess
import sys


def entschluesseln(feld):
    """Mount points in mountinfo escape blanks and the like as \\ooo."""
    aus, i = bytearray(), 0
    roh = feld.encode()
    while i < len(roh):
        if roh[i:i + 1] == b"\\" and roh[i + 1:i + 4].isdigit():
            aus.append(int(roh[i + 1:i + 4], 8))
            i += 4
        else:
            aus.append(roh[i])
            i += 1
    return aus.decode("utf-8", "surrogateescape")


def fremde_laufwerke():
    ziele = []
    with open("/proc/self/mountinfo") as f:
        for zeile in f:
            vorn, _, hinten = zeile.partition(" - ")
            ziel = entschluesseln(vorn.split()[4])
            quelle = hinten.split()[1] if len(hinten.split()) > 1 else ""
            wechselbar = any(ziel.startswith(p) for p in ("/media/", "/run/media/", "/mnt/"))
            if quelle.startswith("/dev/loop") or (quelle.startswith("/dev/") and wechselbar):
                ziele.append(ziel)
    return ziele


def main():
    eigene = set(filter(None, os.environ.pop("OVREL_EIGENE_LAUFWERKE", "").split(os.pathsep)))
    for ziel in sorted(fremde_laufwerke(), key=len, reverse=True):
        if ziel in eigene:
            continue
        subprocess.run(["umount", "-l", ziel], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    os.execv(sys.argv[1], sys.argv[1:])


if __name__ == "__main__":
    main()
