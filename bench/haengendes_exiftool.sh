#!/usr/bin/env bash
# A card of COUNT clips (default 1,500) whose ExifTool hangs, run through the
# whole card flow by card_bench (recognition, copy, clips and thumbnails) to
# two tmpfs RAM drives, pinned by taskset to each CPU count given (default 8
# and 2). The ExifTool beside the program is a fake that answers nothing and
# ignores SIGTERM: card_bench runs from a folder that holds it as
# "exiftool/exiftool". With ART=troepfelt it prints a blank every 20 s
# instead (and never a file's answer). Prints one JSON line per run with the
# card's seconds and its last message; each run is meant to end within 120 s
# on 8 CPUs and 180 s on 2 (one base limit of 30 s for the hang, the rest
# the card's own work).
#
#   [ART=troepfelt] bench/haengendes_exiftool.sh FOLDER [COUNT] [CPUS...]
#
# CARD_BENCH names another binary. Runs as root (tmpfs mounts).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 FOLDER [COUNT] [CPUS...]" >&2
  exit 2
fi
ordner=$(realpath -m "$1")
anzahl=${2:-1500}
shift $(($# >= 2 ? 2 : 1))
cpus=("$@")
[[ ${#cpus[@]} -gt 0 ]] || cpus=(8 2)
hier=$(cd "$(dirname "$0")" && pwd)
card_bench=${CARD_BENCH:-$hier/../build/bench/card_bench}
[[ -x $card_bench ]] || { echo "no card_bench at $card_bench – build first" >&2; exit 1; }

karte=$ordner/karte-$anzahl
if [[ ! -f $karte/.fertig ]]; then
  rm -rf "$karte"
  mkdir -p "$karte/DCIM/100MEDIA"
  vorbild=$ordner/vorbild.mov
  ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x36:rate=25:duration=0.4 -c:v libx264 -pix_fmt yuv420p \
    -f mov "$vorbild"
  for ((i = 1; i <= anzahl; i++)); do cp "$vorbild" "$karte/DCIM/100MEDIA/$(printf 'C%04d.MOV' "$i")"; done
  sync
  touch "$karte/.fertig"
fi

programm=$ordner/programm
rm -rf "$programm"
mkdir -p "$programm/exiftool"
cp "$card_bench" "$programm/card_bench"
starts=$ordner/exiftool-starts
art=${ART:-haengt}
case $art in
  haengt) tun='exec sleep 600' ;;
  troepfelt) tun='while :; do sleep 20; printf " "; done' ;;
  *) echo "ART is haengt or troepfelt" >&2; exit 2 ;;
esac
cat >"$programm/exiftool/exiftool" <<SKRIPT
#!/bin/sh
echo \$\$ >>'$starts'
trap '' TERM
$tun
SKRIPT
chmod 755 "$programm/exiftool/exiftool"

ram_a=$ordner/ram-a
ram_b=$ordner/ram-b
daten=$ordner/daten
aufraeumen() {
  umount "$ram_a" 2>/dev/null || true
  umount "$ram_b" 2>/dev/null || true
  rm -rf "$daten"
}
trap aufraeumen EXIT
mkdir -p "$ram_a" "$ram_b"
mount -t tmpfs -o size=2g ovrel-bench "$ram_a"
mount -t tmpfs -o size=2g ovrel-bench "$ram_b"

for n in "${cpus[@]}"; do
  rm -rf "$daten" "${ram_a:?}"/* "${ram_b:?}"/* "$starts"
  mkdir -p "$daten"
  beginn=$(date +%s.%N)
  ausgabe=$(XDG_DATA_HOME=$daten taskset -c "0-$((n - 1))" "$programm/card_bench" "$karte" "$ram_a" "$ram_b")
  ende=$(date +%s.%N)
  meldung=$(echo "$ausgabe" | head -n -1 | tail -1)
  gestartet=$( [[ -f $starts ]] && wc -l <"$starts" || echo 0)
  python3 - "$n" "$anzahl" "$beginn" "$ende" "$gestartet" "$meldung" "$art" <<'PY'
import json, sys
n, anzahl, beginn, ende, gestartet, karte = sys.argv[1:7]
try:
    meldung = json.loads(karte).get("message", "")
except ValueError:
    meldung = karte
print(json.dumps({"bench": "hanging_exiftool", "exiftool": sys.argv[7], "cpus": int(n), "clips": int(anzahl),
                  "seconds": round(float(ende) - float(beginn), 2), "exiftool_started": int(gestartet),
                  "message": meldung}))
PY
done
