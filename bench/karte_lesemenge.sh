#!/usr/bin/env bash
# How much of a card the whole card flow reads: a card on a loop device,
# formatted as cameras do (exFAT through exfat-fuse, or with FS=vfat FAT32,
# with FS=ext4 ext4), runs through card_bench to two tmpfs RAM drives with the file
# cache dropped before; the bytes read from the card are the loop device's
# sectors read (/sys/block/loopN/stat, field 3, x 512). Cards:
#   small   20,000 x 16 KiB   (a stills card)
#   files   400 x 1 MiB       (a photo or sound card)
#   clips   2 x 2 GiB         (a camera's clips; only when CARDS names it)
# CARDS picks them (default "small files"), e.g. CARDS="clips".
# One JSON line per run: the card's bytes, the bytes read from it and their
# ratio (the aim: at most 1.05), the time from the card's start to its first
# byte copied, and the whole run's time. Needs root. With CARD_BENCH_TRACE=1
# card_bench prints each change of the tile with its time.
#
#   bench/karte_lesemenge.sh FOLDER [RUNS]
#
# RUNS defaults to 1. CARD_BENCH names another card_bench binary; with
# CARD_BENCH_B a second one runs on the same cards right after it (each
# line names its binary). DROSSEL holds the card to the limits of an SD card
# in a reader, bytes and reads a second (e.g. "314572800 1500"): the card
# flow, the FUSE driver and a plain read of the card (every file in walk
# order, "plain_read_seconds", the floor for the whole run) read through a
# control group of their own (cgroup v2 io.max, else v1 blkio) with that
# limit on the card's loop device.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 FOLDER [RUNS]" >&2
  exit 2
fi
ordner=$(realpath -m "$1")
laeufe=${2:-1}
typ=${FS:-exfat}
hier=$(cd "$(dirname "$0")" && pwd)
card_bench=${CARD_BENCH:-$hier/../build/bench/card_bench}
[[ -x $card_bench ]] || { echo "no card_bench at $card_bench – build first" >&2; exit 1; }
benches=("$card_bench")
if [[ -n ${CARD_BENCH_B:-} ]]; then
  [[ -x $CARD_BENCH_B ]] || { echo "no card_bench at $CARD_BENCH_B" >&2; exit 1; }
  benches+=("$CARD_BENCH_B")
fi
drossel=${DROSSEL:-}
gruppe=""
v2=""
if [[ -n $drossel ]]; then
  if [[ -f /sys/fs/cgroup/cgroup.controllers ]] && grep -qw io /sys/fs/cgroup/cgroup.controllers; then
    v2=1
    gruppe=/sys/fs/cgroup/ovrel-lesemenge-$$
  elif [[ -f /sys/fs/cgroup/blkio/blkio.throttle.read_iops_device ]]; then
    gruppe=/sys/fs/cgroup/blkio/ovrel-lesemenge-$$
  else
    echo "no control group can limit reads here" >&2
    exit 1
  fi
  mkdir "$gruppe"
fi

# Runs its arguments inside the throttling group, when there is one.
gedrosselt() {
  if [[ -n $gruppe ]]; then
    bash -c 'echo $$ >"$1/cgroup.procs"; shift; exec "$@"' _ "$gruppe" "$@"
  else
    "$@"
  fi
}

# name, file count, KiB per file, files per folder
declare -A alle_karten=([small]="small 20000 16 9999" [files]="files 400 1024 400" [clips]="clips 2 2097152 2")
karten=()
for name in ${CARDS:-small files}; do
  [[ -n ${alle_karten[$name]:-} ]] || { echo "no card '$name' (small, files, clips)" >&2; exit 2; }
  karten+=("${alle_karten[$name]}")
done

mkdir -p "$ordner"
ram_a=$ordner/ram-a
ram_b=$ordner/ram-b
daten=$ordner/daten
karte=$ordner/karte
geraet=""
aufraeumen() {
  umount "$karte" 2>/dev/null || true
  [[ -n $geraet ]] && losetup -d "$geraet" 2>/dev/null || true
  umount "$ram_a" 2>/dev/null || true
  umount "$ram_b" 2>/dev/null || true
  rm -rf "$daten"
  if [[ -n $gruppe ]]; then
    # The FUSE driver ends with the unmount; the group goes once it is empty.
    for _ in $(seq 50); do rmdir "$gruppe" 2>/dev/null && break; sleep 0.1; done
  fi
}
trap aufraeumen EXIT

einhaengen() {
  if [[ $typ == exfat ]]; then gedrosselt mount.exfat-fuse "$geraet" "$karte"; else mount "$geraet" "$karte"; fi
}

# The limit on the card's loop device, once it is set up.
drosseln() {
  [[ -n $gruppe ]] || return 0
  local nummer
  local nummer bps iops
  nummer=$(lsblk -dno MAJ:MIN "$geraet" | tr -d ' ')
  read -r bps iops <<<"$drossel"
  if [[ -n $v2 ]]; then
    echo "$nummer rbps=$bps riops=$iops" >"$gruppe/io.max"
  else
    echo "$nummer $bps" >"$gruppe/blkio.throttle.read_bps_device"
    echo "$nummer $iops" >"$gruppe/blkio.throttle.read_iops_device"
  fi
}

# Mounted afresh with every cache dropped: nothing of the card is in memory,
# neither in the kernel's caches nor in a FUSE driver's.
frisch_einhaengen() {
  umount "$karte"
  sync
  echo 3 >/proc/sys/vm/drop_caches
  einhaengen
}

# Makes the card image NAME once (later runs reuse it) and leaves it mounted.
karte_bauen() {
  local name=$1 anzahl=$2 kib=$3 je_ordner=$4
  # ext4 images of an earlier layout (1 KiB blocks) are not taken up again.
  local bild=$ordner/$name-$typ.img
  [[ $typ == ext4 ]] && bild=$ordner/$name-ext4-4k.img
  mkdir -p "$karte"
  if [[ ! -f $bild.fertig ]]; then
    rm -f "$bild"
    truncate -s $((anzahl * kib / 1024 * 5 / 4 + 64))M "$bild"
    case $typ in
      exfat) mkfs.exfat -c 4K -L CARD "$bild" >/dev/null ;;
      vfat) mkfs.vfat -F 32 -n CARD "$bild" >/dev/null ;;
      # Inode tables written out now, not by the kernel in the background
      # while the card is read. Laid out as mkfs.ext4 lays out any volume
      # over 512 MiB (4 KiB blocks, 256-byte inodes): an image this small
      # would get 1 KiB blocks, whose inode tables take four times the reads
      # to list a card's sizes, one read for each block under the limit.
      *) mkfs.ext4 -q -F -T default -L CARD -E lazy_itable_init=0,lazy_journal_init=0 "$bild" ;;
    esac
  fi
  geraet=$(losetup --find --show "$bild")
  drosseln
  einhaengen
  if [[ ! -f $bild.fertig ]]; then
    python3 - "$karte" "$anzahl" "$kib" "$je_ordner" <<'PY'
import os, random, sys
karte, anzahl, kib, je_ordner = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
zufall = random.Random(anzahl)
for i in range(anzahl):
    unter = os.path.join(karte, "DCIM", f"{100 + i // je_ordner}CANON")
    os.makedirs(unter, exist_ok=True)
    with open(os.path.join(unter, f"IMG_{i % je_ordner + 1:04}.BIN"), "wb") as f:
        rest = kib * 1024
        while rest:
            stueck = min(rest, 64 << 20)
            f.write(zufall.randbytes(stueck))
            rest -= stueck
PY
    sync
    touch "$bild.fertig"
  fi
}

# In the shell's 64-bit arithmetic: awk's %d stops at 2^31 - 1, which a loop
# device that has served earlier cards passes.
gelesen() {
  local felder
  read -ra felder <"/sys/block/$(basename "$geraet")/stat"
  echo $((felder[2] * 512))
}

mkdir -p "$ram_a" "$ram_b"
mount -t tmpfs -o size=5g ovrel-bench "$ram_a"
mount -t tmpfs -o size=5g ovrel-bench "$ram_b"

for ((lauf = 1; lauf <= laeufe; lauf++)); do
  for k in "${karten[@]}"; do
    read -r name anzahl kib je_ordner <<<"$k"
    karte_bauen "$name" "$anzahl" "$kib" "$je_ordner"
    frisch_einhaengen
    bytes=$(find "$karte" -type f -printf '%s\n' | awk '{s += $1} END {printf "%.0f\n", s}')
    plain=""
    if [[ -n $gruppe ]]; then
      frisch_einhaengen
      anfang=$(date +%s.%N)
      gedrosselt bash -c 'cd "$1" && find . -type f -print0 | sort -z | xargs -0 -n 64 -P 16 cat >/dev/null' _ "$karte"
      plain=$(awk -v a="$anfang" -v b="$(date +%s.%N)" 'BEGIN {printf "%.3f", b - a}')
    fi
    for bench in "${benches[@]}"; do
      frisch_einhaengen
      rm -rf "$daten" "${ram_a:?}"/* "${ram_b:?}"/*
      mkdir -p "$daten"
      vorher=$(gelesen)
      zeile=$(XDG_DATA_HOME=$daten gedrosselt "$bench" "$karte" "$ram_a" "$ram_b" | tail -1)
      nachher=$(gelesen)
      python3 - "$name" "$typ" "$lauf" "$bytes" "$((nachher - vorher))" "$zeile" "$bench" "$plain" "$drossel" <<'PY'
import json, sys
name, typ, lauf, bytes_, gelesen, zeile, bench, plain, drossel = sys.argv[1:10]
lauf_ = json.loads(zeile)
aus = {"bench": "card_reads", "card": name, "fs": typ, "run": int(lauf), "card_bench": bench,
       "card_bytes": int(bytes_), "read_bytes": int(gelesen), "ratio": round(int(gelesen) / int(bytes_), 4),
       "first_byte_seconds": lauf_.get("first_byte_seconds"), "seconds": lauf_.get("seconds")}
if plain:
    aus["limit"] = drossel
    aus["plain_read_seconds"] = round(float(plain), 3)
    aus["seconds_over_plain"] = round(lauf_.get("seconds") / float(plain), 3)
print(json.dumps(aus))
PY
    done
    umount "$karte"
    losetup -d "$geraet"
    geraet=""
  done
done
