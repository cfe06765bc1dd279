#!/bin/sh
# vaskdb's rows, each beside its floor in the same run (the two take turns,
# the ratio is taken run by run; build/bench/pair_bench): over generated
# databases of 1,000,000 and 10,000 records, output to /dev/null, process
# start-up included. Builds nothing: run `make build` first.
#
#   sh bench/vaskdb.sh [BUILD_DIR] [ROW ...]    (default: build, every row)
#
# ROW: version (vaskdb --version, floor: a static C program that prints a
# line, build/bench/print_line); list, ansi, export, check (1,000,000
# records, floor: cat of the file); small (every reading command on 10,000
# records, floor: cat); newday (newday --all on a fresh copy of a played
# file, floor: the same copy, then dd rewriting the file in place); wait (a game node beside
# newday --all, and beside nothing: a busy-looping node and a polling one).
# RUNS sets the runs (default 11).
set -eu

BUILD=${1:-build}
[ $# -gt 0 ] && shift
ROWS=${*:-version list ansi export check small newday wait}
RUNS=${RUNS:-11}
for p in vaskdb mkplayers bench/pair_bench bench/game_wait_bench bench/print_line; do
  [ -x "$BUILD/$p" ] || { echo "bench/vaskdb.sh: $BUILD/$p not found: make build" >&2; exit 1; }
done
BUILD=$(cd "$BUILD" && pwd)
V=$BUILD/vaskdb
PAIR="$BUILD/bench/pair_bench --runs=$RUNS"
DIR=$(mktemp -d "${TMPDIR:-/tmp}/vaskdb_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM
export LC_ALL=C.UTF-8

db() {  # records: a directory holding a database of that many records
  [ -f "$DIR/$1/EXPTRADE.DAT" ] || {
    mkdir -p "$DIR/$1"
    "$BUILD/mkplayers" "$DIR/$1/EXPTRADE.DAT" "$1" 1 > /dev/null
  }
  echo "$DIR/$1/"
}

row() {  # title, then the command; the floor is cat of the database in $D
  title=$1
  shift
  printf '%-34s %s\n' "$title" "$($PAIR "$V" --dir "$D" "$@" --vs cat "${D}EXPTRADE.DAT")"
  echo "  reproduce: $PAIR $V --dir $D $* --vs cat ${D}EXPTRADE.DAT"
}

echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for r in $ROWS; do
  case $r in
    version)
      printf '%-34s %s\n' "--version" "$($PAIR "$V" --version --vs "$BUILD/bench/print_line")"
      echo "  reproduce: $PAIR $V --version --vs $BUILD/bench/print_line" ;;
    list) D=$(db 1000000); row "list, 1,000,000" list ;;
    ansi) D=$(db 1000000); row "list --format=ansi, 1,000,000" list --format=ansi ;;
    export) D=$(db 1000000); row "export (JSON), 1,000,000" export ;;
    check) D=$(db 1000000); row "check, 1,000,000" check ;;
    small)
      D=$(db 10000)
      for cmd in "list" "list --format=ansi" "list --format=json" "list --format=csv" \
                 "export" "export --format=csv" "check" "show 5000"; do
        # shellcheck disable=SC2086
        row "$cmd, 10,000" $cmd
      done ;;
    newday)
      D=$(db 1000000)
      mkdir -p "$DIR/work"
      cp "${D}EXPTRADE.DAT" "$DIR/played.dat"
      W=$DIR/work/EXPTRADE.DAT
      # Both start from the same played copy, so every run resets as much.
      printf '%-34s %s\n' "newday --all, 1,000,000" "$($PAIR sh -c \
        "cp '$DIR/played.dat' '$W' && exec '$V' --dir '$DIR/work' newday --all" --vs sh -c \
        "cp '$DIR/played.dat' '$W' && exec dd if='$W' of='$W' bs=1M conv=notrunc status=none")"
      echo "  reproduce: the same pair of cp, then vaskdb newday --all or dd conv=notrunc" ;;
    wait)
      for walk in update none; do
        "$BUILD/bench/game_wait_bench" 1000000 1 $walk --processes 2>&1 | sed 's/^/  /'
        echo "  reproduce: $BUILD/bench/game_wait_bench 1000000 1 $walk --processes"
      done ;;
    *) echo "bench/vaskdb.sh: no row '$r'" >&2; exit 2 ;;
  esac
done
