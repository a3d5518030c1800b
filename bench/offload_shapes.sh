#!/usr/bin/env bash
# Builds the three card shapes in FOLDER (once; later runs reuse them) and
# offloads each to two destinations with offload_bench, printing one JSON
# line per run:
#   clips   3 x 512 MiB   (a few large clips)
#   frames  64 x 8 MiB    (a frame sequence)
#   files   400 x 1 MiB   (a photo or sound card)
# Per run: each shape to two folders on FOLDER's disk with the I/O floor
# (--floor), the clips once more with md5,sha1,xxh128,c4, and each shape to
# two tmpfs mounts on huge pages (needs root), where the card is the slowest
# device, against a direct read of the card alone (--read-floor).
#
#   bench/offload_shapes.sh FOLDER [RUNS]
#
# RUNS defaults to 3. OFFLOAD_BENCH names another offload_bench binary, or
# several separated by spaces: each offload then runs once with every binary
# in turn, so builds compared in one run see the same machine (each line
# names its binary as "bench"). With NO_FLOOR=1 the floor options are left
# out (for builds that lack them).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 FOLDER [RUNS]" >&2
  exit 2
fi
ordner=$(realpath -m "$1")
laeufe=${2:-3}
hier=$(cd "$(dirname "$0")" && pwd)
read -r -a benches <<<"${OFFLOAD_BENCH:-$hier/../build/bench/offload_bench}"
for bench in "${benches[@]}"; do
  [[ -x $bench ]] || { echo "no offload_bench at $bench – build first" >&2; exit 1; }
done

# shape name, file count, MiB per file, folder below the card root
formen=("clips 3 512 PRIVATE/M4ROOT/CLIP" "frames 64 8 A001C001" "files 400 1 DCIM/100MEDIA")

karte_bauen() {
  local name=$1 anzahl=$2 mib=$3 unter=$4
  local karte=$ordner/cards/$name
  [[ -f $karte/.fertig ]] && return 0
  rm -rf "$karte"
  mkdir -p "$karte/$unter"
  for ((i = 0; i < anzahl; i++)); do
    head -c $((mib * 1024 * 1024)) /dev/urandom >"$karte/$unter/$(printf 'F%05d.BIN' "$i")"
  done
  sync
  touch "$karte/.fertig"
}

# One offload_bench run with every binary in turn; prints each JSON line with
# the run's labels in front.
lauf() {
  local name=$1 ziele=$2 algos=$3 boden=$4 nummer=$5 ziel_a=$6 ziel_b=$7
  local args=()
  [[ -n $algos ]] && args+=(--algos "$algos")
  [[ ${NO_FLOOR:-0} == 1 ]] || args+=("$boden")
  local zeile bench
  for bench in "${benches[@]}"; do
    zeile=$("$bench" "${args[@]}" "$ordner/cards/$name" "$ziel_a" "$ziel_b")
    rm -rf "$ziel_a" "$ziel_b"
    echo "{\"bench\":\"$bench\",\"card\":\"$name\",\"dests\":\"$ziele\",\"algos\":\"$algos\",\"run\":$nummer,${zeile#\{}"
  done
}

ram_a=$ordner/ram-a
ram_b=$ordner/ram-b
# In a virtual machine with free page reporting, memory freed in 2 MiB runs
# goes back to the host and each later first touch costs a fault there: the
# RAM destinations then take writes at a fraction of memory speed, slower
# than the card. For the RAM runs reporting is switched off (and the
# destinations' memory touched once); the old setting comes back at the end.
melden=/sys/module/page_reporting/parameters/page_reporting_order
melden_vorher=$(cat "$melden" 2>/dev/null || true)
aufraeumen() {
  umount "$ram_a" 2>/dev/null || true
  umount "$ram_b" 2>/dev/null || true
  [[ -n $melden_vorher ]] && echo "$melden_vorher" >"$melden" 2>/dev/null || true
  rm -rf "$ordner/out"
}
trap aufraeumen EXIT

for f in "${formen[@]}"; do karte_bauen $f; done
mkdir -p "$ordner/out" "$ram_a" "$ram_b"
for ((n = 1; n <= laeufe; n++)); do
  for f in "${formen[@]}"; do
    set -- $f
    lauf "$1" disk "" --floor "$n" "$ordner/out/$1-a" "$ordner/out/$1-b"
  done
  lauf clips disk md5,sha1,xxh128,c4 --floor "$n" "$ordner/out/clips-a" "$ordner/out/clips-b"
done
# Destinations on RAM: big enough for the largest card (1.5 GiB) with room,
# on huge pages: with 4 KiB pages each write into tmpfs allocates, clears and
# accounts every page, and two of them take the card's bytes slower than a
# fast disk gives them, so the card would not be the slowest device.
mount -t tmpfs -o size=1700m,huge=always ovrel-bench "$ram_a"
mount -t tmpfs -o size=1700m,huge=always ovrel-bench "$ram_b"
if [[ -n $melden_vorher ]]; then
  echo 11 >"$melden" 2>/dev/null && echo "note: free page reporting off for the RAM runs" >&2
fi
for ram in "$ram_a" "$ram_b"; do
  dd if=/dev/zero of="$ram/warm" bs=8M count=200 status=none 2>/dev/null || true
  rm -f "$ram/warm"
done
for ((n = 1; n <= laeufe; n++)); do
  for f in "${formen[@]}"; do
    set -- $f
    lauf "$1" tmpfs "" --read-floor "$n" "$ram_a/$1" "$ram_b/$1"
  done
done
