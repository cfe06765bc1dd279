#!/bin/sh
# Tries the Windows zip built in BUILD (make windows-package): it holds one
# folder korvalin-VERSION-win64 with exactly both programs, LICENSE,
# README-Windows.txt and the manual pages as text; every text ends its lines
# in CR LF; unpacked, both programs give the version under Wine.
#   tools/windows-package-check.sh [BUILD]     (default build-windows)
set -eu
build=${1:-build-windows}
fail() { echo "windows-package-check: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
top=korvalin-$version-win64
zip=$build/$top.zip
[ -f "$zip" ] || fail "no $zip (run make windows-package)"
echo "windows-package-check: $zip"

want="$top/LICENSE $top/README-Windows.txt $top/korvalin.exe $top/korvalin.txt $top/vaskdb.exe $top/vaskdb.txt"
got=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$want" ] || fail "the zip holds: $got; not: $want"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-zip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
unzip -q "$zip" -d "$scratch"
for text in LICENSE README-Windows.txt korvalin.txt vaskdb.txt; do
  f=$scratch/$top/$text
  lines=$(wc -l <"$f")
  crlf=$(LC_ALL=C grep -c "$(printf '\r')\$" "$f" || true)
  [ "$lines" -gt 5 ] && [ "$crlf" = "$lines" ] || fail "$text: $crlf of $lines lines end in CR LF"
done
grep -q "^VASKDB(1)" "$scratch/$top/vaskdb.txt" || fail "vaskdb.txt is no rendered manual page"
LC_ALL=C grep -q "$(printf '\033')" "$scratch/$top/vaskdb.txt" && fail "vaskdb.txt holds escape codes"
for program in korvalin vaskdb; do
  out=$(WINEPREFIX=$PWD/$build/wine WINEDEBUG=-all wine "$scratch/$top/$program.exe" --version 2>&1) ||
    fail "$program.exe --version: $out"
  case $out in *"$version"*) ;; *) fail "$program.exe --version: $out" ;; esac
done
echo "windows-package-check: $top: the programs, LICENSE, README-Windows.txt, korvalin.txt, vaskdb.txt"
