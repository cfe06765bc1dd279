#!/bin/sh
# vaskdb import and restore --yes over a generated database of 1,000,000
# records, each beside its floor in the same run (the two take turns, the
# ratio is taken run by run; build/bench/pair_bench), and each one's peak
# memory (/usr/bin/time -v's maximum resident set). Builds nothing: run
# `make build` first.
#
#   sh bench/import_restore.sh [BUILD_DIR] [ROW ...]   (default: build, every row)
#
# ROW: json, json-nobase, csv, csv-nobase (import of the export in that
# format, every record's Wisdom edited, with the export's base column or
# without it), restore (restore --yes of a backup of the database after a
# newday --all, which differs in 87 % of the records). Each run starts from a
# fresh copy of the database and no journal; the floor is the same copy, then
# dd rewriting the file in place. RUNS sets the runs (default 5), RECORDS the
# database's size (default 1000000).
set -eu

BUILD=${1:-build}
[ $# -gt 0 ] && shift
ROWS=${*:-json json-nobase csv csv-nobase restore}
RUNS=${RUNS:-5}
RECORDS=${RECORDS:-1000000}
for p in vaskdb mkplayers bench/pair_bench; do
  [ -x "$BUILD/$p" ] || { echo "bench/import_restore.sh: $BUILD/$p not found: make build" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "bench/import_restore.sh: /usr/bin/time not found (apt-get install time)" >&2; exit 1; }
BUILD=$(cd "$BUILD" && pwd)
V=$BUILD/vaskdb
DIR=$(mktemp -d "${TMPDIR:-/tmp}/import_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM
export LC_ALL=C.UTF-8

mkdir -p "$DIR/db" "$DIR/work"
"$BUILD/mkplayers" "$DIR/db/EXPTRADE.DAT" "$RECORDS" 1 >/dev/null
W=$DIR/work/EXPTRADE.DAT

# The edits: every record's Wisdom set to 4242 (no generated record has it),
# in the export's JSON and CSV, each with its base and without.
files() {
  "$V" --dir "$DIR/db" export >"$DIR/e.json"
  "$V" --dir "$DIR/db" export --format=csv >"$DIR/e.csv"
  sed 's/"Wisdom":-\{0,1\}[0-9]*,/"Wisdom":4242,/' "$DIR/e.json" >"$DIR/json"
  sed 's/,-\{0,1\}[0-9]*,\([0-9]*,[0-9]*,x[0-9a-f]*\r\)$/,4242,\1/' "$DIR/e.csv" >"$DIR/csv"
  sed 's/,"base":"x[0-9a-f]*"//' "$DIR/json" >"$DIR/json-nobase"
  sed -e 's/,x[0-9a-f]*\r$/\r/' -e '1s/,base\r$/\r/' "$DIR/csv" >"$DIR/csv-nobase"
  rm -f "$DIR/e.json" "$DIR/e.csv"
}

# A run of `vaskdb ARGS` on a fresh copy of $FROM, and its floor.
pair() {  # title, then vaskdb's arguments
  title=$1
  shift
  reset="cp '$FROM' '$W' && rm -f '$DIR'/work/EXPTRADE.JN*"
  printf '%-34s %s\n' "$title" "$("$BUILD/bench/pair_bench" --runs="$RUNS" sh -c \
    "$reset && exec '$V' --dir '$DIR/work' $*" --vs sh -c \
    "$reset && exec dd if='$W' of='$W' bs=1M conv=notrunc status=none")"
  sh -c "$reset"
  peak=$(/usr/bin/time -f %M "$V" --dir "$DIR/work" "$@" 2>&1 >/dev/null | tail -n 1)
  echo "  peak memory: $peak KiB"
  echo "  reproduce: cp $FROM $W && $V --dir $DIR/work $*; floor: cp, then dd conv=notrunc"
}

echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
FROM=$DIR/db/EXPTRADE.DAT
for r in $ROWS; do
  case $r in
    json | json-nobase | csv | csv-nobase)
      [ -f "$DIR/json" ] || files
      pair "import $r, $RECORDS" import "$DIR/$r" ;;
    restore)
      if [ ! -f "$DIR/played.dat" ]; then
        "$V" --dir "$DIR/db" backup "$DIR/backup.dat" >/dev/null 2>&1
        cp "$DIR/db/EXPTRADE.DAT" "$W"
        "$V" --dir "$DIR/work" newday --all >/dev/null 2>&1
        cp "$W" "$DIR/played.dat"
      fi
      FROM=$DIR/played.dat
      pair "restore --yes, $RECORDS" restore "$DIR/backup.dat" --yes
      FROM=$DIR/db/EXPTRADE.DAT ;;
    *) echo "bench/import_restore.sh: no row '$r'" >&2; exit 2 ;;
  esac
done
echo "load average at end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
