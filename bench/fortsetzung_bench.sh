#!/usr/bin/env bash
# A resumed card beside a fresh copy of the same card: a card on a loop
# device (ext4) of FILES files of MIB MiB each is copied by card_bench to a
# main and a backup drive, each a loop device of its own (ext4), once whole
# from a fresh data folder, then, on emptied drives and another fresh data
# folder, stopped once its progress reaches STOP (as when the program ends
# mid-copy) and copied again by a second card_bench on that data folder,
# which resumes it. The file cache is dropped before each run. Prints one
# JSON line per run: its time and the bytes read from the card and from each
# drive (the devices' sectors read, /sys/block/loopN/stat field 3 × 512),
# each also as a share of the card's data; and the resume's time as a share
# of the fresh copy's. A run that copied nothing (the drives are refused,
# say: the folder on the system disk) or whose card wasn't verified, or
# stopped, measured nothing: the bench stops with card_bench's reason and
# prints no figure. Needs root.
#
#   bench/fortsetzung_bench.sh FOLDER [FILES] [MIB] [STOP]
#
# FILES defaults to 8, MIB to 256, STOP to 0.75. CARD_BENCH names another
# card_bench binary.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 FOLDER [FILES] [MIB] [STOP]" >&2
  exit 2
fi
ordner=$(realpath -m "$1")
dateien=${2:-8}
mib=${3:-256}
stop=${4:-0.75}
hier=$(cd "$(dirname "$0")" && pwd)
card_bench=${CARD_BENCH:-$hier/../build/bench/card_bench}
[[ -x $card_bench ]] || { echo "no card_bench at $card_bench – build first" >&2; exit 1; }

mkdir -p "$ordner"
geraete=()
mounts=()
aufraeumen() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  for g in "${geraete[@]}"; do losetup -d "$g" 2>/dev/null || true; done
  rm -rf "$ordner/card.img" "$ordner/main.img" "$ordner/backup.img" "$ordner/mnt" "$ordner/daten-frisch" "$ordner/daten-fortsetzen"
}
trap aufraeumen EXIT

# An ext4 image of $2 MiB mounted at $ordner/mnt/$1; its loop device in $geraet.
anlegen() {
  local name=$1 groesse=$2
  truncate -s "${groesse}M" "$ordner/$name.img"
  mkfs.ext4 -q -F -L "${name^^}" "$ordner/$name.img"
  geraet=$(losetup --find --show "$ordner/$name.img")
  geraete+=("$geraet")
  mkdir -p "$ordner/mnt/$name"
  mount "$geraet" "$ordner/mnt/$name"
  mounts+=("$ordner/mnt/$name")
}

daten_mib=$((dateien * mib))
anlegen card $((daten_mib + daten_mib / 10 + 64))
karte_geraet=$geraet
anlegen main $((daten_mib * 2 + 256))
haupt_geraet=$geraet
anlegen backup $((daten_mib * 2 + 256))
backup_geraet=$geraet
karte=$ordner/mnt/card
mkdir -p "$karte/PRIVATE/M4ROOT/CLIP"
for ((i = 1; i <= dateien; i++)); do
  head -c $((mib * 1048576)) /dev/urandom >"$karte/PRIVATE/M4ROOT/CLIP/C$(printf %04d "$i").MP4"
done
sync
daten=$((dateien * mib * 1048576))

gelesen() { awk '{printf "%.0f\n", $3 * 512}' "/sys/block/$(basename "$1")/stat"; }

# Runs card_bench for the run named $1 with data folder $2 and the rest of
# the arguments; prints {"seconds", "card_read", …} of that run. Fails, with
# the reason on standard error, where the run measured nothing.
lauf() {
  local name=$1 datenordner=$2
  shift 2
  sync
  echo 3 >/proc/sys/vm/drop_caches
  local k0 h0 b0 k1 h1 b1 t0 t1 ausgabe status=0
  k0=$(gelesen "$karte_geraet"); h0=$(gelesen "$haupt_geraet"); b0=$(gelesen "$backup_geraet")
  t0=$(date +%s.%N)
  ausgabe=$(XDG_DATA_HOME=$datenordner "$card_bench" "$@" "$karte" "$ordner/mnt/main" "$ordner/mnt/backup") || status=$?
  t1=$(date +%s.%N)
  if ((status != 0)); then
    echo "the $name run measured nothing (card_bench ended with status $status, its reason above) – no figures" >&2
    return 1
  fi
  k1=$(gelesen "$karte_geraet"); h1=$(gelesen "$haupt_geraet"); b1=$(gelesen "$backup_geraet")
  local letzte kachel
  letzte=$(tail -1 <<<"$ausgabe")
  kachel=$(tail -2 <<<"$ausgabe" | head -1)
  python3 - "$name" "$letzte" "$kachel" "$t0" "$t1" "$k0" "$k1" "$h0" "$h1" "$b0" "$b1" "$daten" <<'PY'
import json, sys
name, letzte, kachel, t0, t1, k0, k1, h0, h1, b0, b1, daten = sys.argv[1:]
bench = json.loads(letzte)
# The stopped run must have stopped mid-copy, the others verified their card.
if name == "stopped" and not bench.get("stopped") or name != "stopped" and not bench.get("bytes"):
    meldung = json.loads(kachel).get("message") if kachel.startswith("{") else kachel
    print(f"the {name} run measured nothing: " + ("the card was copied whole before the stop" if name == "stopped" else "nothing was verified") + f" \u2013 {meldung}", file=sys.stderr)
    sys.exit(1)
aus = {"seconds": round(float(t1) - float(t0), 2)}
for name, a, b in (("card", k0, k1), ("main", h0, h1), ("backup", b0, b1)):
    aus[f"{name}_read_bytes"] = int(b) - int(a)
    aus[f"{name}_read_ratio"] = round((int(b) - int(a)) / int(daten), 3)
aus["bench"] = bench
aus["tile"] = json.loads(kachel).get("message") if kachel.startswith("{") else None
print(json.dumps(aus))
PY
}

leeren() { rm -rf "$ordner/mnt/main/Bench" "$ordner/mnt/backup/Bench"; }

# Each run's figures once every run has measured something: a bench that
# stops midway prints none.
frisch=$(lauf fresh "$ordner/daten-frisch")
leeren
gestoppt=$(lauf stopped "$ordner/daten-fortsetzen" --stop-at "$stop")
fortgesetzt=$(lauf resume "$ordner/daten-fortsetzen")
echo "{\"run\": \"fresh\", \"result\": $frisch}"
echo "{\"run\": \"stopped at $stop\", \"result\": $gestoppt}"
echo "{\"run\": \"resume\", \"result\": $fortgesetzt}"
python3 - "$frisch" "$fortgesetzt" "$daten" "$stop" <<'PY'
import json, sys
frisch, fort = json.loads(sys.argv[1]), json.loads(sys.argv[2])
print(json.dumps({"card_bytes": int(sys.argv[3]), "stopped_at": float(sys.argv[4]),
                  "resume_over_fresh_time": round(fort["seconds"] / frisch["seconds"], 3),
                  "resume_card_read_ratio": fort["card_read_ratio"],
                  "resume_main_read_ratio": fort["main_read_ratio"],
                  "resume_backup_read_ratio": fort["backup_read_ratio"],
                  "resume_tile": fort.get("tile")}))
PY
