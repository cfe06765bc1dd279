#!/bin/sh
# Runs every benchmark of an existing build and prints each figure with the
# command that reproduces it. Builds nothing: run `make build` first.
#
#   sh bench/run.sh [BUILD_DIR]        (default: build)
#
# BENCH_RUNS (default 21) sets the sessions per database size of the
# terminal benchmark, BENCH_REPETITIONS (default 15) the repetitions of the
# in-process benchmarks; medians are reported.
set -eu

BUILD=${1:-build}
BENCH=$BUILD/bench
RUNS=${BENCH_RUNS:-21}
REPS=${BENCH_REPETITIONS:-15}

if [ ! -x "$BUILD/korvalin" ]; then
  echo "bench/run.sh: $BUILD/korvalin not found: build first (make build)" >&2
  exit 1
fi
for b in terminal_bench first_screen_bench editor_bench lock_bench game_wait_bench; do
  if [ ! -x "$BENCH/$b" ]; then
    echo "bench/run.sh: $BENCH/$b not found: build with -DKORVALIN_BENCH=ON and Google Benchmark installed" >&2
    exit 1
  fi
done

OUT=$(mktemp -d "${TMPDIR:-/tmp}/korvalin_bench.XXXXXX")
trap 'rm -rf "$OUT"' EXIT INT TERM

cpu=$(sed -n 's/^model name[[:space:]]*:[[:space:]]*//p' /proc/cpuinfo | head -n 1)
fs=$(df -PT "${TMPDIR:-/tmp}" | awk 'NR == 2 { print $2 }')
echo "machine: $(nproc) processors, ${cpu:-unknown CPU}, Linux $(uname -r); scratch files on $fs"
echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"

# Google Benchmark programs: the medians of $REPS repetitions, with the
# spread (min .. max) of the repetitions.
gbench() {  # name, then extra arguments
  name=$1
  shift
  "$BENCH/$name" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true "$@" \
    >"$OUT/$name.txt" 2>"$OUT/$name.err" || {
    cat "$OUT/$name.err" >&2
    echo "bench/run.sh: $name failed" >&2
    exit 1
  }
  if grep -q 'ERROR OCCURRED' "$OUT/$name.txt"; then
    cat "$OUT/$name.txt" >&2
    echo "bench/run.sh: $name reported an error" >&2
    exit 1
  fi
  awk -v prog="$BENCH/$name" -v reps="$REPS" '
    function key(s) { sub(/_(median|min|max|mean|stddev|cv)$/, "", s); return s }
    $1 ~ /_(median|min|max)$/ {
      k = key($1); stat = substr($1, length(k) + 2)
      v[k, stat] = $2 " " $3
      if (!(k in seen)) { seen[k] = 1; order[++n] = k }
    }
    END {
      for (i = 1; i <= n; i++) {
        k = order[i]; b = k; sub(/\/.*/, "", b)
        printf "  %-34s %12s  [%s .. %s]\n", k, v[k, "median"], v[k, "min"], v[k, "max"]
        printf "      reproduce: %s --benchmark_filter='"'"'^%s$'"'"' --benchmark_repetitions=%s\n", prog, k, reps
      }
    }' "$OUT/$name.txt"
}

echo
echo "== The program in a pseudo-terminal (80x25, xterm-256color): key to last byte of the update"
"$BENCH/terminal_bench" --korvalin="$BUILD/korvalin" --runs="$RUNS" --records=40,10000 >"$OUT/terminal.txt"
sed -n '2,$p' "$OUT/terminal.txt"
echo "  reproduce: $BENCH/terminal_bench --korvalin=$BUILD/korvalin --runs=$RUNS --records=40,10000"

echo
echo "== The first screen beside hexedit and less (exec until drawn, bytes, write calls, peak memory)"
# The peers are installed when they can be; a missing one is left out.
if ! command -v hexedit >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq hexedit less strace >/dev/null 2>&1 || true
fi
"$BENCH/first_screen_bench" --korvalin="$BUILD/korvalin" --runs="$RUNS" --write-calls | sed -n '2,$p'
echo "  reproduce: $BENCH/first_screen_bench --korvalin=$BUILD/korvalin --runs=$RUNS --write-calls"

echo
echo "== The search of a million records at the terminal, beside one pread of the file"
"$BENCH/terminal_bench" --korvalin="$BUILD/korvalin" --runs=5 --records=1000000 >"$OUT/terminal1m.txt"
grep -E 'search, no match|floor: one pread' "$OUT/terminal1m.txt"
echo "  reproduce: $BENCH/terminal_bench --korvalin=$BUILD/korvalin --runs=5 --records=1000000"

echo
echo "== In process (in-memory screen, scripted keys, real files and locks): median of $REPS [min .. max]"
gbench editor_bench

echo
echo "== Waiting for another process's lock"
"$BENCH/lock_bench" >"$OUT/lock.txt" 2>"$OUT/lock.err" || {
  cat "$OUT/lock.err" >&2
  echo "bench/run.sh: lock_bench failed" >&2
  exit 1
}
grep -E '^lock ' "$OUT/lock.txt" | sed 's/^/  /'
echo "  reproduce: $BENCH/lock_bench"

echo
echo "== A game node beside walks of a million records (gamenode takes the lock over and over, waiting by a busy loop as the game does, then by a 1 ms poll): none, searches, an update"
for walk in none search update; do
  runs=5
  [ "$walk" = update ] && runs=1
  "$BENCH/game_wait_bench" 1000000 $runs $walk | sed 's/^/  /'
  echo "  reproduce: $BENCH/game_wait_bench 1000000 $runs $walk"
  "$BENCH/game_wait_bench" 1000000 $runs $walk --processes 2>/dev/null | sed 's/^/  /'
  echo "  reproduce: $BENCH/game_wait_bench 1000000 $runs $walk --processes"
done
"$BENCH/game_wait_bench" 1000000 5 search --processes --together 2>/dev/null | sed 's/^/  /'
echo "  reproduce: $BENCH/game_wait_bench 1000000 5 search --processes --together"
# Each search's time alone, for the searches' time beside the node.
"$BENCH/game_wait_bench" 1000000 5 search --processes --node=none 2>/dev/null | sed 's/^/  /'
echo "  reproduce: $BENCH/game_wait_bench 1000000 5 search --processes --node=none"

echo
echo "== The floor under a journalled updating batch's hold: one append of its journal lines"
"$BENCH/journal_append_bench" | sed 's/^/  /'
echo "  reproduce: $BENCH/journal_append_bench"

echo
echo "== vaskdb, each row beside its floor in the same run"
sh "$(dirname "$0")/vaskdb.sh" "$BUILD" | sed 's/^/  /'

echo
echo "== vaskdb import and restore --yes of a million records, each beside cp and dd, with its peak memory"
sh "$(dirname "$0")/import_restore.sh" "$BUILD" | sed 's/^/  /'

# Any other benchmark program, as it reports itself.
for b in "$BENCH"/*_bench; do
  case ${b##*/} in terminal_bench | editor_bench | lock_bench | game_wait_bench | first_screen_bench | pair_bench | journal_append_bench) continue ;; esac
  [ -x "$b" ] || continue
  echo
  echo "== ${b##*/}"
  gbench "${b##*/}"
done

# The headline figures, medians, from the outputs above.
tfig() {  # database size, figure name
  awk -v size="$1" -v name="$2" '
    /^[0-9]+ records/ { cur = $1 }
    cur == size && index($0, "  " name " ") == 1 {
      rest = substr($0, length(name) + 3); split(rest, f, " "); print f[1] " " f[2]; exit
    }' "$OUT/terminal.txt"
}
gfig() {  # benchmark name
  awk -v k="$1_median" '$1 == k { print $2 " " $3; exit }' "$OUT/editor_bench.txt"
}
echo
echo "== Summary (medians)"
echo "  start-up to first screen:   $(tfig 40 'start-up to first full screen') (40 records), $(tfig 10000 'start-up to first full screen') (10000 records)"
echo "  peak memory (ru_maxrss):    $(tfig 40 'peak memory (ru_maxrss via wait4)') (40 records), $(tfig 10000 'peak memory (ru_maxrss via wait4)') (10000 records)"
echo "  field edit at the terminal: I to dialog $(tfig 40 'key I to dialog shown'), Enter to repaint $(tfig 40 'Enter to repaint (close, locked write, value)'), the program's share $(tfig 40 "field edit, the program's share (I .. repaint)"); $(tfig 40 'field edit, terminal bytes (I to repaint)') sent"
echo "  full redraw at the terminal: ] $(tfig 40 'key ] to full redraw'), $(tfig 40 'full redraw (]), terminal bytes') sent (first screen: $(tfig 40 'first screen, terminal bytes'))"
echo "  search, no match:           $(gfig BM_PlayerSearch/255) (255 records), $(gfig BM_PlayerSearch/10000) (10000 records), $(gfig BM_PlayerSearch/1000000) (1000000 records); at the terminal $(tfig 10000 'search, no match: Enter to the box') (10000 records)"
echo "  one hold of a walk's batch: $(gfig BM_OneHold/32768) (32768 records)"
echo "  in process:                 ShowMenu $(gfig BM_ShowMenu/40), field edit $(gfig BM_FieldEdit_Strength), WRITE_SHOP_FILE $(gfig BM_WRITE_SHOP_FILE), READ_SHOP_FILE $(gfig BM_READ_SHOP_FILE)"
grep -E '^lock ' "$OUT/lock.txt" | sed 's/^/  /'
