#!/usr/bin/env bash
# Builds stills cards in FOLDER (once; later runs reuse them) and runs each
# through the whole card flow with card_bench to two tmpfs RAM drives, with a
# fresh data folder per run, printing one JSON line per run:
#   bin-N   N x 16 KiB random files named .BIN (files the clip list skips)
#   cr3-N   the same files named .CR3 (every file a clip)
# The files lie in DCIM/100CANON, 101CANON, … with up to 9,999 per folder,
# as a Canon camera writes them. With ENGINE=1 the .BIN cards also run
# through offload_bench (the copy engine and the first ASC MHL alone) to the
# same RAM drives, so the flow's own per-file work can be set against it.
#
#   bench/stills_cards.sh FOLDER [RUNS] [COUNT...]
#
# RUNS defaults to 2, the counts to 2000 20000. CARD_BENCH and OFFLOAD_BENCH
# name other binaries. The load average is printed beside every run.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 FOLDER [RUNS] [COUNT...]" >&2
  exit 2
fi
ordner=$(realpath -m "$1")
laeufe=${2:-2}
shift $(($# >= 2 ? 2 : 1))
anzahlen=("$@")
[[ ${#anzahlen[@]} -gt 0 ]] || anzahlen=(2000 20000)
hier=$(cd "$(dirname "$0")" && pwd)
card_bench=${CARD_BENCH:-$hier/../build/bench/card_bench}
offload_bench=${OFFLOAD_BENCH:-$hier/../build/bench/offload_bench}
[[ -x $card_bench ]] || { echo "no card_bench at $card_bench – build first" >&2; exit 1; }

# One card of COUNT random 16 KiB files with the extension EXT; the .BIN and
# .CR3 cards of one count hold the same bytes (the same seed).
karte_bauen() {
  local anzahl=$1 endung=$2
  local karte=$ordner/cards/${endung,,}-$anzahl
  [[ -f $karte/.fertig ]] && return 0
  rm -rf "$karte"
  python3 - "$karte" "$anzahl" "$endung" <<'PY'
import os, random, sys
karte, anzahl, endung = sys.argv[1], int(sys.argv[2]), sys.argv[3]
zufall = random.Random(anzahl)
for i in range(anzahl):
    unter = os.path.join(karte, "DCIM", f"{100 + i // 9999}CANON")
    os.makedirs(unter, exist_ok=True)
    with open(os.path.join(unter, f"IMG_{i % 9999 + 1:04}.{endung}"), "wb") as f:
        f.write(zufall.randbytes(16384))
PY
  sync
  touch "$karte/.fertig"
}

ram_a=$ordner/ram-a
ram_b=$ordner/ram-b
daten=$ordner/daten
aufraeumen() {
  umount "$ram_a" 2>/dev/null || true
  umount "$ram_b" 2>/dev/null || true
  rm -rf "$daten"
}
trap aufraeumen EXIT

for n in "${anzahlen[@]}"; do
  karte_bauen "$n" BIN
  karte_bauen "$n" CR3
done
mkdir -p "$ram_a" "$ram_b"
mount -t tmpfs -o size=2g ovrel-bench "$ram_a"
mount -t tmpfs -o size=2g ovrel-bench "$ram_b"

last() { cut -d' ' -f1-3 /proc/loadavg; }

for ((lauf = 1; lauf <= laeufe; lauf++)); do
  for n in "${anzahlen[@]}"; do
    for endung in bin cr3; do
      rm -rf "$daten" "${ram_a:?}"/* "${ram_b:?}"/*
      mkdir -p "$daten"
      vorher=$(last)
      zeile=$(XDG_DATA_HOME=$daten "$card_bench" "$ordner/cards/$endung-$n" "$ram_a" "$ram_b" | tail -1)
      echo "{\"bench\":\"card\",\"card\":\"$endung-$n\",\"run\":$lauf,\"load_before\":\"$vorher\",${zeile#\{}"
    done
    if [[ ${ENGINE:-0} == 1 && -x $offload_bench ]]; then
      rm -rf "${ram_a:?}"/* "${ram_b:?}"/*
      vorher=$(last)
      zeile=$("$offload_bench" "$ordner/cards/bin-$n" "$ram_a/engine" "$ram_b/engine" | tail -1)
      echo "{\"bench\":\"engine\",\"card\":\"bin-$n\",\"run\":$lauf,\"load_before\":\"$vorher\",${zeile#\{}"
    fi
  done
done
rm -rf "${ram_a:?}"/* "${ram_b:?}"/*
