#!/usr/bin/env bash
# A real ExifTool on a slow card: an exFAT card image of COUNT clips (default
# 200), mounted by exfat-fuse and read at RATE bytes a second (default 1
# MiB/s: a control group's read limit on its loop device holds the FUSE
# driver, so every read of the card, ExifTool's too, goes at that rate),
# run through the whole card flow by card_bench to two tmpfs RAM drives.
# Prints one JSON line with the card's seconds and its last message, which
# is meant to name no clip without metadata: ExifTool that keeps answering on
# the slow card is not cut off.
#
#   bench/langsame_exfat_karte.sh FOLDER [COUNT] [RATE]
#
# CARD_BENCH names another binary. Runs as root (loop device, mounts, cgroup).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 FOLDER [COUNT] [RATE]" >&2
  exit 2
fi
ordner=$(realpath -m "$1")
anzahl=${2:-200}
rate=${3:-1048576}
hier=$(cd "$(dirname "$0")" && pwd)
card_bench=${CARD_BENCH:-$hier/../build/bench/card_bench}
[[ -x $card_bench ]] || { echo "no card_bench at $card_bench – build first" >&2; exit 1; }

mkdir -p "$ordner"
bild=$ordner/karte-$anzahl.img
if [[ ! -f $bild.fertig ]]; then
  vorbild=$ordner/vorbild.mov
  ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x180:rate=25:duration=2 -f lavfi -i sine=d=2 \
    -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le -shortest -f mov "$vorbild"
  groesse=$(($(stat -c %s "$vorbild") * anzahl / 1048576 + 64))
  rm -f "$bild"
  truncate -s "${groesse}M" "$bild"
  mkfs.exfat -L SLOWCARD "$bild" >/dev/null
  inhalt=$ordner/inhalt
  mkdir -p "$inhalt"
  schreiber=$(losetup --find --show "$bild")
  mount.exfat-fuse "$schreiber" "$inhalt"
  mkdir -p "$inhalt/DCIM/100MEDIA"
  for ((i = 1; i <= anzahl; i++)); do cp "$vorbild" "$inhalt/DCIM/100MEDIA/$(printf 'C%04d.MOV' "$i")"; done
  umount "$inhalt"
  losetup -d "$schreiber"
  touch "$bild.fertig"
fi

karte=$ordner/karte
ram_a=$ordner/ram-a
ram_b=$ordner/ram-b
daten=$ordner/daten
# cgroup v2's io controller, else v1's blkio.
if [[ -f /sys/fs/cgroup/cgroup.controllers ]]; then
  gruppe=/sys/fs/cgroup/ovrel-langsame-karte-$$
else
  gruppe=/sys/fs/cgroup/blkio/ovrel-langsame-karte-$$
fi
geraet=""
aufraeumen() {
  umount "$karte" 2>/dev/null || true
  [[ -n $geraet ]] && losetup -d "$geraet" 2>/dev/null || true
  umount "$ram_a" 2>/dev/null || true
  umount "$ram_b" 2>/dev/null || true
  rmdir "$gruppe" 2>/dev/null || true
  rm -rf "$daten"
}
trap aufraeumen EXIT
mkdir -p "$karte" "$ram_a" "$ram_b" "$daten"
geraet=$(losetup --find --show "$bild")
mount -t tmpfs -o size=2g ovrel-bench "$ram_a"
mount -t tmpfs -o size=2g ovrel-bench "$ram_b"
sync
echo 3 >/proc/sys/vm/drop_caches

# The card's reads held to the rate: its FUSE driver starts in the group.
mkdir "$gruppe"
nummer=$(lsblk -ndo MAJ:MIN "$geraet" | tr -d ' ')
if [[ -f /sys/fs/cgroup/cgroup.controllers ]]; then
  echo "$nummer rbps=$rate" >"$gruppe/io.max"
else
  echo "$nummer $rate" >"$gruppe/blkio.throttle.read_bps_device"
fi
sh -c 'echo $$ > "$1/cgroup.procs"; shift; exec "$@"' sh "$gruppe" mount.exfat-fuse -o ro "$geraet" "$karte"
beginn=$(date +%s.%N)
ausgabe=$(XDG_DATA_HOME=$daten "$card_bench" "$karte" "$ram_a" "$ram_b")
ende=$(date +%s.%N)
python3 - "$anzahl" "$rate" "$beginn" "$ende" "$(echo "$ausgabe" | head -n -1 | tail -1)" <<'PY'
import json, sys
anzahl, rate, beginn, ende, karte = sys.argv[1:]
try:
    meldung = json.loads(karte).get("message", "")
except ValueError:
    meldung = karte
print(json.dumps({"bench": "slow_exfat_card", "clips": int(anzahl), "bytes_per_second": int(rate),
                  "seconds": round(float(ende) - float(beginn), 2), "message": meldung,
                  "no_metadata": "no metadata" in meldung}))
PY
