#!/bin/sh
# Runs the in-process search and edit benchmarks of two builds side by side,
# alternating between them, and prints the medians with their spread.
#
#   sh bench/compare.sh OLD_BUILD NEW_BUILD [FILTER]
#
# FILTER (a Google Benchmark regex) defaults to the searches of 255 and
# 10,000 records and the field edit with its record read and write; add
# 'BM_PlayerSearch/1000000' for the million-record search.
set -eu
OLD=$1
NEW=$2
FILTER=${3:-'BM_PlayerSearch/(255|10000)$|BM_FieldEdit_Strength|BM_WRITE_SHOP_FILE|BM_READ_SHOP_FILE'}
REPS=${BENCH_REPETITIONS:-9}
ROUNDS=${COMPARE_ROUNDS:-3}

OUT=$(mktemp -d "${TMPDIR:-/tmp}/korvalin_compare.XXXXXX")
trap 'rm -rf "$OUT"' EXIT INT TERM

r=1
while [ "$r" -le "$ROUNDS" ]; do
  for side in old new; do
    if [ "$side" = old ]; then b=$OLD; else b=$NEW; fi
    "$b/bench/editor_bench" --benchmark_filter="$FILTER" --benchmark_repetitions="$REPS" \
      --benchmark_report_aggregates_only=true 2>/dev/null |
      awk -v side="$side" '$1 ~ /_(median|min|max)$/ { print side, $1, $2, $3 }' >>"$OUT/all.txt"
  done
  r=$((r + 1))
done

# Per benchmark and side: the median of the round medians, the least min and
# the largest max.
awk '
  { k = $2; stat = k; sub(/_(median|min|max)$/, "", k); stat = substr(stat, length(k) + 2)
    id = $1 SUBSEP k
    if (stat == "median") { n[id]++; med[id, n[id]] = $3 }
    if (stat == "min" && (!(id in mn) || $3 < mn[id])) mn[id] = $3
    if (stat == "max" && (!(id in mx) || $3 > mx[id])) mx[id] = $3
    unit[k] = $4; if (!(k in seen)) { seen[k] = 1; order[++m] = k } }
  function median(id,   i, j, t, c) {
    c = n[id]; for (i = 1; i <= c; i++) a[i] = med[id, i]
    for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((c + 1) / 2)] }
  END {
    printf "%-30s %28s %28s\n", "benchmark", "old: median [min .. max]", "new: median [min .. max]"
    for (i = 1; i <= m; i++) {
      k = order[i]; o = "old" SUBSEP k; w = "new" SUBSEP k
      ostr = (o in n) ? sprintf("%.3g [%.3g .. %.3g] %s", median(o), mn[o], mx[o], unit[k]) : "-"
      nstr = (w in n) ? sprintf("%.3g [%.3g .. %.3g] %s", median(w), mn[w], mx[w], unit[k]) : "-"
      printf "%-30s %28s %28s\n", k, ostr, nstr
    }
  }' "$OUT/all.txt"
