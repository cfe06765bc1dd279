#!/bin/sh
# vaskdb.exe end to end under Wine, on a database mkplayers.exe generates:
# list, show, set, export and import back, history and undo, backup and
# restore, check, each with its exit code; the ANSI and CSV formats' CR LF
# not doubled; no lock file left behind. With the Linux build's vaskdb and
# mkplayers, the generated database and the formats that are bytes by
# definition (JSON, CSV, the ANSI bulletin, check) must come out the same
# from both builds.
#   vaskdb_under_wine.sh WINE VASKDB_EXE MKPLAYERS_EXE [LINUX_VASKDB LINUX_MKPLAYERS]
# WINE "-" runs the programs as they are, with Unix paths: the script's own
# check against the Linux build.
set -u
wine=$1 vaskdb=$2 mkplayers=$3 linux_vaskdb=${4:-} linux_mkplayers=${5:-}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-wine.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir "$scratch/igm"
db=$scratch/igm/EXPTRADE.DAT
# A path as a sysop on Windows writes it: a drive letter and backslashes
# (Wine's drive Z: is /).
native() {
  if [ "$wine" = - ]; then printf '%s' "$1"; else printf 'Z:%s' "$1" | tr / '\\'; fi
}
exe() {
  if [ "$wine" = - ]; then "$@"; else "$wine" "$@"; fi
}
# The module directory, without its trailing separator.
windir=$(native "$scratch/igm")

# Runs vaskdb.exe in $scratch with `--dir $windir` and the arguments;
# standard output to $scratch/out, standard error to $scratch/err; the exit
# code in $rc.
run() {
  (cd "$scratch" && exe "$vaskdb" --dir "$windir" "$@" >out 2>err)
  rc=$?
  if [ -n "$(find "$scratch/igm" -iname 'exptrade.dax')" ]; then
    fail "vaskdb $* left the lock file behind"
  fi
}
expect_rc() {
  want=$1
  shift
  [ "$rc" = "$want" ] || fail "vaskdb $*: exit code $rc, not $want; $(cat "$scratch/err")"
}
# No CR stands before another CR: the CR LF of the format is not made
# CR CR LF by a text-mode stream.
expect_crlf_once() {
  if LC_ALL=C grep -q "$(printf '\r\r')" "$scratch/out"; then
    fail "$1: CR LF doubled"
  fi
  lines=$(wc -l <"$scratch/out")
  crlf=$(LC_ALL=C grep -c "$(printf '\r')\$" "$scratch/out")
  [ "$lines" -gt 0 ] && [ "$crlf" = "$lines" ] || fail "$1: $crlf of $lines lines end in CR LF"
}

(cd "$scratch" && exe "$mkplayers" "$(native "$db")" 40 7 >/dev/null) ||
  { echo "FAIL: mkplayers.exe made no database" >&2; exit 1; }
[ "$(wc -c <"$db")" -eq $((40 * 119)) ] || fail "mkplayers.exe: $(wc -c <"$db") bytes, not 40 records"
cp "$db" "$scratch/original.dat"
if [ -n "$linux_mkplayers" ]; then
  "$linux_mkplayers" "$scratch/linux.dat" 40 7 >/dev/null
  cmp -s "$db" "$scratch/linux.dat" || fail "mkplayers.exe and the Linux mkplayers differ"
fi

run list
expect_rc 0 list
[ "$(grep -c '' "$scratch/out")" -eq 40 ] || fail "list: $(grep -c '' "$scratch/out") lines, not 40"
LC_ALL=C grep -q "$(printf '\r')" "$scratch/out" && fail "list: a text line ends in CR"
first=$(sed -n '1s/^ *1  \([^ ]*\).*/\1/p' "$scratch/out")
[ -n "$first" ] || fail "list: no record 1 in: $(head -n 1 "$scratch/out")"

run show 1
expect_rc 0 show 1
grep -q "Real Name *: $first" "$scratch/out" || fail "show 1: no real name $first"

run list --format=ansi
expect_rc 0 list --format=ansi
[ "$(tail -c 128 "$scratch/out" | head -c 5)" = SAUCE ] || fail "list --format=ansi: no SAUCE record"
head -c -129 "$scratch/out" >"$scratch/body" && mv "$scratch/body" "$scratch/out"
expect_crlf_once "list --format=ansi"

run export --format=csv
expect_rc 0 export --format=csv
expect_crlf_once "export --format=csv"
cp "$scratch/out" "$scratch/players.csv"

# Usage errors and refused values change nothing.
run frobnicate
expect_rc 2 frobnicate
run set 1 Strength=40000
expect_rc 1 set 1 Strength=40000
grep -q 'Strength' "$scratch/err" || fail "set 1 Strength=40000: no reason given: $(cat "$scratch/err")"
cmp -s "$db" "$scratch/original.dat" || fail "a refused set changed the database"
(cd "$scratch" && exe "$vaskdb" --dir "$(native /nonexistent/igm)" list >out 2>err)
rc=$?
expect_rc 2 "list in a directory without a database"

# A change, its journal line, and its undo back to the original bytes.
run set 1 Strength=123 Naughty=yes
expect_rc 0 set 1 Strength=123 Naughty=yes
run show 1 --format=json
expect_rc 0 show 1 --format=json
grep -q '"Strength":123' "$scratch/out" || fail "show 1 after set: $(cat "$scratch/out")"
run history 1
expect_rc 0 history 1
grep -q 'Strength .* -> 123' "$scratch/out" || fail "history 1: no Strength change: $(cat "$scratch/out")"
run undo --last
expect_rc 0 undo --last
cmp -s "$db" "$scratch/original.dat" || fail "undo --last did not give the original bytes back"

# The CSV export taken back unchanged writes nothing; a JSON export with one
# value changed writes that value.
run import "$(native "$scratch/players.csv")"
expect_rc 0 import players.csv
cmp -s "$db" "$scratch/original.dat" || fail "importing the database's own export changed it"
run export --format=json
expect_rc 0 export --format=json
sed '/^{"record":2,/s/"Visits":[0-9]*/"Visits":7/' "$scratch/out" >"$scratch/edited.json"
run import "$(native "$scratch/edited.json")"
expect_rc 0 import edited.json
run show 2 --format=json
grep -q '"Visits":7' "$scratch/out" || fail "import edited.json: record 2 is $(cat "$scratch/out")"

# A backup, a damaged database, and the restore that puts it right.
run backup "$(native "$scratch/backup.dat")"
expect_rc 0 backup
cmp -s "$db" "$scratch/backup.dat" || fail "backup: not the database's bytes"
run check
grep -q '^record 1:' "$scratch/out" && fail "check: record 1 is damaged already"
printf '\377' | dd of="$db" bs=1 seek=0 conv=notrunc 2>/dev/null
run check
expect_rc 1 "check of a damaged database"
grep -q '^record 1: RealName' "$scratch/out" || fail "check: record 1's damage not found: $(cat "$scratch/out")"
run restore "$(native "$scratch/backup.dat")" --yes
expect_rc 0 restore --yes
cmp -s "$db" "$scratch/backup.dat" || fail "restore --yes: not the backup's bytes"

# KORVALIN.CFG in the current directory, with the directory as the DOS
# original wrote it: drive letter, backslashes, CR LF.
if [ "$wine" = - ]; then sep=/; else sep='\'; fi
printf '%s%s\r\n' "$windir" "$sep" >"$scratch/KORVALIN.CFG"
(cd "$scratch" && exe "$vaskdb" list >out 2>err)
rc=$?
expect_rc 0 "list through KORVALIN.CFG"
[ "$(grep -c '' "$scratch/out")" -eq 40 ] || fail "list through KORVALIN.CFG: $(cat "$scratch/err")"

# The same bytes from both builds.
if [ -n "$linux_vaskdb" ]; then
  for args in "export --format=json" "export --format=csv" "list --format=ansi" \
              "check --format=json" "show 3 --format=json"; do
    # shellcheck disable=SC2086
    run $args
    mv "$scratch/out" "$scratch/windows.out"
    # shellcheck disable=SC2086
    "$linux_vaskdb" --dir "$scratch/igm" $args >"$scratch/linux.out" 2>/dev/null
    cmp -s "$scratch/windows.out" "$scratch/linux.out" ||
      fail "$args: vaskdb.exe and the Linux vaskdb differ"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "vaskdb under Wine: $failures failures" >&2
  exit 1
fi
echo "vaskdb under Wine: all passed"
