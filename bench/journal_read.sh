#!/bin/sh
# history and undo on a full journal (EXPTRADE.JNL and .JN1 to .JN9), each
# beside its floor in the same run (the two take turns, the ratio is taken
# run by run; build/bench/pair_bench), output to /dev/null, process start-up
# included; then the peak memory of each (GNU time's maximum resident set),
# and again with .JN5 a sparse file of 2 GB. Builds nothing: run `make build` first.
#
#   sh bench/journal_read.sh [BUILD_DIR]    (default: build)
#
# The journal is made by vaskdb itself: newday --all over a played database
# of 200,000 records fills .JN9 to .JN1 (each rotated just past 8 MB) and
# starts EXPTRADE.JNL; newday over a played 500 records, again and again,
# brings it near its 8 MB; 40 sets end it, so that each undo --last has a
# change of its own to undo. Floors: `tail -n 20` of EXPTRADE.JNL under
# history --last 20 and undo --last; `grep -c '"record":777,'` over the ten
# parts under history 777. RUNS sets the runs (default 11).
set -eu

BUILD=${1:-build}
RUNS=${RUNS:-11}
for p in vaskdb mkplayers bench/pair_bench; do
  [ -x "$BUILD/$p" ] || { echo "bench/journal_read.sh: $BUILD/$p not found: make build" >&2; exit 1; }
done
command -v /usr/bin/time > /dev/null || { echo "bench/journal_read.sh: GNU time not found" >&2; exit 1; }
BUILD=$(cd "$BUILD" && pwd)
V=$BUILD/vaskdb
PAIR="$BUILD/bench/pair_bench --runs=$RUNS"
DIR=$(mktemp -d "${TMPDIR:-/tmp}/journal_read_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM
export LC_ALL=C.UTF-8
D=$DIR/full/
mkdir -p "$D"

"$BUILD/mkplayers" "$DIR/large.dat" 200000 1 > /dev/null
"$BUILD/mkplayers" "$DIR/small.dat" 500 2 > /dev/null
cp "$DIR/large.dat" "${D}EXPTRADE.DAT"
"$V" --dir "$D" newday --all > /dev/null
# Each round adds some 200 KB; the limit is 8 MB (8,388,608 bytes).
while [ "$(wc -c < "${D}EXPTRADE.JNL")" -lt 8000000 ]; do
  cp "$DIR/small.dat" "${D}EXPTRADE.DAT"
  "$V" --dir "$D" newday --all > /dev/null
done
for n in $(seq 1 40); do "$V" --dir "$D" set "$n" "Strength=$((1000 + n))" > /dev/null; done
PARTS="${D}EXPTRADE.JN1 ${D}EXPTRADE.JN2 ${D}EXPTRADE.JN3 ${D}EXPTRADE.JN4 ${D}EXPTRADE.JN5"
PARTS="$PARTS ${D}EXPTRADE.JN6 ${D}EXPTRADE.JN7 ${D}EXPTRADE.JN8 ${D}EXPTRADE.JN9 ${D}EXPTRADE.JNL"

echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
# shellcheck disable=SC2086
echo "journal: $(cat $PARTS | wc -c) bytes in 10 files, $(cat $PARTS | wc -l) lines; undo --last undoes:"
"$V" --dir "$D" undo --last | sed 's/^/  /'
printf '%-22s %s\n' "history --last 20" \
  "$($PAIR "$V" --dir "$D" history --last 20 --vs tail -n 20 "${D}EXPTRADE.JNL")"
printf '%-22s %s\n' "undo --last" \
  "$($PAIR "$V" --dir "$D" undo --last --vs tail -n 20 "${D}EXPTRADE.JNL")"
# shellcheck disable=SC2086
printf '%-22s %s\n' "history 777" \
  "$($PAIR "$V" --dir "$D" history 777 --vs grep -c '"record":777,' $PARTS)"

peak() {  # title, then the command: its maximum resident set
  title=$1
  shift
  printf '  %-40s %s KB\n' "$title" "$(/usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1)"
}
echo "peak memory:"
peak "history --last 20" "$V" --dir "$D" history --last 20
peak "undo --last" "$V" --dir "$D" undo --last
peak "history 777" "$V" --dir "$D" history 777
peak "tail -n 20" tail -n 20 "${D}EXPTRADE.JNL"
# A part of 2 GB, its end a hole (a crash's sparse file), in the middle.
truncate -s 2G "${D}EXPTRADE.JN5"
peak "history --last 20, .JN5 of 2 GB" "$V" --dir "$D" history --last 20
peak "history 777, .JN5 of 2 GB" "$V" --dir "$D" history 777
