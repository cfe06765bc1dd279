#!/bin/sh
# Every goal of the safety net and the busiest night, one after the other
# on one build, each beside its floor or peer in the same run: history and
# undo on a full journal, import and restore of 1,000,000 records, the
# game's wait beside five searches at once (a busy-looping node and a 1 ms
# polling one) with each search beside its time alone, vaskdb --version,
# check and newday --all, and set with its journal line; then the README's
# other rows (the first screen, the search at the terminal and in process,
# the reading commands, a node beside newday --all, an updating batch).
# Prints the commit and the load before each row. Builds nothing: run
# `make build` first.
#
#   sh bench/goals.sh [BUILD_DIR]    (default: build)
#
# RUNS sets the whole-process runs of each row (default 11; 5 for import and
# restore), WAIT_RUNS the runs of the game-wait rows (default 3).
set -eu

BUILD=${1:-build}
RUNS=${RUNS:-11}
WAIT_RUNS=${WAIT_RUNS:-3}
B=$BUILD/bench
for p in korvalin vaskdb bench/game_wait_bench bench/journal_bench bench/pair_bench \
  bench/first_screen_bench bench/terminal_bench bench/editor_bench; do
  [ -x "$BUILD/$p" ] || { echo "bench/goals.sh: $BUILD/$p not found: make build" >&2; exit 1; }
done
here=$(dirname "$0")
commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
dirty=$(git -C "$here" status --porcelain --untracked-files=no 2>/dev/null | head -n 1)
cpu=$(sed -n 's/^model name[[:space:]]*:[[:space:]]*//p' /proc/cpuinfo | head -n 1)
echo "commit $commit${dirty:+ (with changes not committed)}; $(nproc) processors, ${cpu:-unknown CPU}"
load() { echo "-- $1 (load $(cut -d ' ' -f 1-3 /proc/loadavg), $(date -u +%H:%M:%S) UTC)"; }

load "history and undo, a full journal"
RUNS=$RUNS sh "$here/journal_read.sh" "$BUILD"

load "import and restore --yes, 1,000,000 records"
RUNS=${IMPORT_RUNS:-5} sh "$here/import_restore.sh" "$BUILD"

load "the game's wait beside 5 searches of 1,000,000 in process, one after another"
"$B/game_wait_bench" 1000000 5 search
load "the game's wait beside 5 vaskdb list at once"
i=0
while [ $i -lt "$WAIT_RUNS" ]; do
  "$B/game_wait_bench" 1000000 5 search --processes --together
  i=$((i + 1))
done
load "each search alone: 5 vaskdb list at once and one after another, no node"
i=0
while [ $i -lt "$WAIT_RUNS" ]; do
  "$B/game_wait_bench" 1000000 5 search --processes --together --node=none
  "$B/game_wait_bench" 1000000 5 search --processes --node=none
  i=$((i + 1))
done

load "vaskdb --version, check, newday --all"
RUNS=$RUNS sh "$here/vaskdb.sh" "$BUILD" version check newday

load "set with its journal line, in process"
"$B/journal_bench" --benchmark_filter='BM_Edit|BM_LineFloor' --benchmark_repetitions=11 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|min|max' || true
load "the first screen beside hexedit and less"
"$B/first_screen_bench" --korvalin="$BUILD/korvalin" --runs=21 --write-calls
load "the search of 1,000,000 records at the terminal, beside one pread of the file"
"$B/terminal_bench" --korvalin="$BUILD/korvalin" --runs=11 --records=1000000 |
  grep -E 'search, no match|floor: one pread' || true
load "the search of 1,000,000 records in process"
"$B/editor_bench" --benchmark_filter='^BM_PlayerSearch/1000000$' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median' || true
load "vaskdb's reading commands; a game node beside newday --all"
RUNS=5 sh "$here/vaskdb.sh" "$BUILD" list ansi export small wait
load "an updating batch with and without its journal lines, in process"
"$B/journal_bench" --benchmark_filter='BM_UpdatingBatch' --benchmark_repetitions=11 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median' || true
load "done"
