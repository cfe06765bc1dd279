#!/bin/sh
# Runs every fuzz target of a fuzz build, or the targets named.
#
#   fuzz/run.sh BUILD full [TARGET...]    each target for 10^6 inputs on its corpus
#   fuzz/run.sh BUILD smoke [TARGET...]   each target for a few thousand inputs (the
#                                         slow safety_net_fuzz for 600), and every
#                                         input kept in fuzz/crashes/<target>/
#
# The seeds in fuzz/corpus/<target>/ are copied to a scratch corpus in the
# build directory, which is what grows. The first crash or failed check
# stops the run; its input is in BUILD/fuzz-artifacts/<target>/.
set -eu
build=$(cd "$1" && pwd)
mode=$2
src=$(cd "$(dirname "$0")" && pwd)
case $mode in
  full) runs=${FUZZ_RUNS:-1000000} ;;
  smoke) runs=${FUZZ_RUNS:-5000} ;;
  *) echo "usage: $0 BUILD full|smoke [TARGET...]" >&2; exit 2 ;;
esac
shift 2
targets=${*:-colour_writer_fuzz key_decoder_fuzz record_screen_fuzz config_fuzz prompt_num_fuzz vaskdb_fuzz list_line_fuzz safety_net_fuzz}

for target in $targets; do
  bin=$build/fuzz/$target
  case $target in
    colour_writer_fuzz) max_len=600 dict=colour_writer.dict ;;
    key_decoder_fuzz) max_len=512 dict=key_decoder.dict ;;
    record_screen_fuzz) max_len=119 dict= ;;
    config_fuzz) max_len=512 dict= ;;
    prompt_num_fuzz) max_len=256 dict= ;;
    vaskdb_fuzz) max_len=2048 dict=vaskdb.dict ;;
    list_line_fuzz) max_len=128 dict=colour_writer.dict ;;
    # A database, a journal in parts and an import or backup: each input
    # is a module directory of files, and runs a few hundred a second.
    safety_net_fuzz) max_len=20000 dict=safety_net.dict ;;
    *) echo "$0: no fuzz target $target" >&2; exit 2 ;;
  esac
  set -- -max_len=$max_len -timeout=10 -print_final_stats=1
  [ -n "$dict" ] && set -- "$@" -dict="$src/dict/$dict"

  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$artifacts"
  if [ "$mode" = smoke ]; then
    # Inputs that once failed stay fixed: each is run once.
    crashes=$(find "$src/crashes/$target" -type f 2>/dev/null | sort)
    if [ -n "$crashes" ]; then
      echo "== $target: $(echo "$crashes" | wc -l) kept crash inputs"
      # shellcheck disable=SC2086
      "$bin" "$@" $crashes
    fi
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-corpus.XXXXXX")
    trap 'rm -rf "$corpus"' EXIT
    set -- "$@" -seed=1
  else
    corpus=$build/fuzz-corpus/$target
    mkdir -p "$corpus"
  fi
  cp "$src/corpus/$target/"* "$corpus/"
  target_runs=$runs
  [ "$mode" = smoke ] && [ "$target" = safety_net_fuzz ] && target_runs=${FUZZ_RUNS:-600}
  echo "== $target: $target_runs runs"
  "$bin" "$@" -runs="$target_runs" -artifact_prefix="$artifacts/" "$corpus"
  if [ "$mode" = smoke ]; then
    rm -rf "$corpus"
    trap - EXIT
  fi
done
