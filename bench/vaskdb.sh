#!/bin/sh
# Times vaskdb's list and export over 10,000 and 1,000,000 sample records,
# output to /dev/null, start-up included: median, fastest and slowest of
# RUNS runs (default 11). Builds nothing: run `make build` first.
#
#   sh bench/vaskdb.sh [BUILD_DIR]        (default: build)
set -eu

BUILD=${1:-build}
RUNS=${RUNS:-11}
for p in vaskdb mkplayers; do
  [ -x "$BUILD/$p" ] || { echo "bench/vaskdb.sh: $BUILD/$p not found: make build" >&2; exit 1; }
done
DIR=$(mktemp -d "${TMPDIR:-/tmp}/vaskdb_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM

now_us() { echo $(( $(date +%s%N) / 1000 )); }

# time_runs DB ARGS...: prints "median min max" in milliseconds.
time_runs() {
  db=$1; shift
  i=0
  : > "$DIR/times"
  while [ $i -lt "$RUNS" ]; do
    t0=$(now_us)
    LC_ALL=C.UTF-8 "$BUILD/vaskdb" --dir "$db" "$@" > /dev/null
    t1=$(now_us)
    echo $((t1 - t0)) >> "$DIR/times"
    i=$((i + 1))
  done
  sort -n "$DIR/times" | awk '{ t[NR] = $1 } END {
    printf "%8.1f %8.1f %8.1f\n", t[int((NR + 1) / 2)] / 1000, t[1] / 1000, t[NR] / 1000 }'
}

printf '%-10s %-22s %8s %8s %8s\n' records command median_ms min_ms max_ms
for n in 10000 1000000; do
  mkdir -p "$DIR/$n"
  "$BUILD/mkplayers" "$DIR/$n/EXPTRADE.DAT" $n 1 > /dev/null
  for cmd in "list" "list --format=ansi" "list --format=json" "list --format=csv" \
             "export" "export --format=csv"; do
    # shellcheck disable=SC2086
    printf '%-10s %-22s %s\n' $n "$cmd" "$(time_runs "$DIR/$n/" $cmd)"
  done
done
