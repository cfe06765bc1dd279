#!/bin/sh
# What `make run` leaves and starts, in a scratch copy of the Makefile beside
# an already built tree (run-build is taken as done): the demo module
# directory with a 40-record database, KORVALIN.CFG naming it in one line
# ending in the separator, CR LF, a database kept on the next run, and the
# editor started in the demo directory (with no terminal it says so).
#   make_run_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$src/Makefile" "$scratch/"
ln -s "$build" "$scratch/build"
mk() { env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C "$scratch" -o run-build "$@"; }
fail() { echo "make run: $*"; exit 1; }

mk demo >/dev/null
db=$scratch/demo/igm/EXPTRADE.DAT
[ -f "$db" ] || fail "no database in demo/igm"
[ "$(wc -c <"$db")" -eq $((40 * 119)) ] || fail "the database is not 40 records: $(wc -c <"$db") bytes"
printf '%s/\r\n' "$scratch/demo/igm" >"$scratch/want.cfg"
cmp -s "$scratch/want.cfg" "$scratch/demo/KORVALIN.CFG" ||
  fail "KORVALIN.CFG is not the demo directory, CR LF: $(od -c "$scratch/demo/KORVALIN.CFG")"

# A second run keeps the database it finds, changes and all.
printf 'x' >>"$db"
if mk run </dev/null >"$scratch/out" 2>&1; then fail "the editor ran without a terminal"; fi
[ "$(wc -c <"$db")" -eq $((40 * 119 + 1)) ] || fail "a second run made the database anew"
grep -q 'korvalin: standard input and output must be a terminal' "$scratch/out" ||
  fail "the editor was not started: $(cat "$scratch/out")"
echo "make run makes the demo directory and starts the editor there"
