#!/usr/bin/env bash
# The read-back of a large clip onto an exFAT drive through exfat-fuse: a
# card of one clip of GIB GiB (random bytes) in RAM runs through card_bench
# onto an exFAT drive on a loop device over an image in RAM (tmpfs), made
# afresh for every run, as the main drive (with BACKUP=1 beside a RAM drive
# as backup too, which needs the clip's size in RAM once more). One JSON line
# per run: the clip's bytes, the bytes read from the drive's device during
# the run (/sys/block/loopN/stat, field 3, x 512), the final state and the
# time from the card's start to it. Needs root and about 2.2 x GIB GiB of
# free RAM (3.2 x with BACKUP=1).
#
#   bench/fuse_rueckpruefung.sh FOLDER [GIB] [RUNS]
#
# GIB defaults to 4, RUNS to 3. CARD_BENCH names another card_bench binary
# (an older build, to compare).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 FOLDER [GIB] [RUNS]" >&2
  exit 2
fi
ordner=$(realpath -m "$1")
gib=${2:-4}
laeufe=${3:-3}
hier=$(cd "$(dirname "$0")" && pwd)
card_bench=${CARD_BENCH:-$hier/../build/bench/card_bench}
[[ -x $card_bench ]] || { echo "no card_bench at $card_bench – build first" >&2; exit 1; }
mib=$((gib * 1024))

karte=$ordner/karte
bilder=$ordner/bilder
laufwerk=$ordner/laufwerk
backup=$ordner/backup
daten=$ordner/daten
geraet=""
aufraeumen() {
  umount "$laufwerk" 2>/dev/null || true
  [[ -n $geraet ]] && losetup -d "$geraet" 2>/dev/null || true
  # The loop device lets go of its image a moment after it is detached.
  for m in "$bilder" "$karte" "$backup"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      mountpoint -q "$m" || break
      umount "$m" 2>/dev/null || sleep 0.5
    done
  done
  rm -rf "$daten"
}
trap aufraeumen EXIT

mkdir -p "$karte" "$bilder" "$laufwerk" "$backup"
mount -t tmpfs -o size=$((mib + 64))m ovrel-bench "$karte"
mount -t tmpfs -o size=$((mib * 9 / 8 + 256))m ovrel-bench "$bilder"
mkdir -p "$karte/DCIM/100MEDIA"
head -c $((mib))M /dev/urandom >"$karte/DCIM/100MEDIA/C0001.MP4"
bytes=$(stat -c %s "$karte/DCIM/100MEDIA/C0001.MP4")
ziele=("$laufwerk")
if [[ ${BACKUP:-0} == 1 ]]; then
  mount -t tmpfs -o size=$((mib + 64))m ovrel-bench "$backup"
  ziele+=("$backup")
fi

gelesen() {
  local felder
  read -ra felder <"/sys/block/$(basename "$geraet")/stat"
  echo $((felder[2] * 512))
}

for ((lauf = 1; lauf <= laeufe; lauf++)); do
  rm -f "$bilder/exfat.img"
  [[ ${BACKUP:-0} == 1 ]] && rm -rf "${backup:?}"/*
  truncate -s $((mib * 9 / 8 + 192))M "$bilder/exfat.img"
  geraet=$(losetup --find --show "$bilder/exfat.img")
  mkfs.exfat -L MAIN "$geraet" >/dev/null
  mount.exfat-fuse "$geraet" "$laufwerk"
  rm -rf "$daten"
  mkdir -p "$daten"
  vorher=$(gelesen)
  # card_bench fails when the card is not verified; its final tile says why.
  # A run that copied nothing (status 3) measured nothing: the bench stops.
  status=0
  zeile=$(XDG_DATA_HOME=$daten "$card_bench" "$karte" "${ziele[@]}" 2>&1 | tee -a "${PROTOKOLL:-/dev/null}" | tail -2 | tr '\n' '\t') || status=$?
  nachher=$(gelesen)
  if ((status == 3)); then
    echo "run $lauf measured nothing: $(tr '\t' '\n' <<<"$zeile" | grep -m1 '^nothing was copied' || true)" >&2
    exit 1
  fi
  python3 - "$lauf" "$bytes" "$((nachher - vorher))" "$zeile" <<'PY'
import json, sys
lauf, bytes_, gelesen, zeilen = sys.argv[1:5]
zeilen = [json.loads(z) for z in zeilen.strip("\t").split("\t") if z.startswith("{")]
karte = next((z for z in zeilen if "state" in z), {})
lauf_ = next((z for z in zeilen if "seconds" in z), {})
print(json.dumps({"bench": "fuse_readback", "run": int(lauf), "clip_bytes": int(bytes_),
                  "read_bytes": int(gelesen), "ratio": round(int(gelesen) / int(bytes_), 4),
                  "state": karte.get("state"), "seconds": lauf_.get("seconds"),
                  **({"message": karte.get("message")} if karte.get("state") != "done" else {})}))
PY
  umount "$laufwerk"
  losetup -d "$geraet"
  geraet=""
done
