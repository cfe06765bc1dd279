#!/bin/sh
# Tries the Debian package built in BUILD (make package): lintian must find no
# error and no warning; unpacked into a scratch root, both programs must give
# the package's version, vaskdb must read a generated database, and both
# manual pages must render without a warning.
#   tools/package-check.sh [BUILD]     (default build-pkg)
set -eu
build=${1:-build-pkg}
fail() { echo "package-check: $*" >&2; exit 1; }

deb=$(ls "$build"/korvalin_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no korvalin_*.deb in $build (run make package)"
for tool in dpkg-deb lintian man; do
  command -v $tool >/dev/null 2>&1 || fail "$tool is missing (sh tools/install-deps.sh package)"
done
echo "package-check: $deb"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# lintian: every tag it gives is shown; an error or a warning fails.
lintian --display-info --pedantic "$deb" >"$scratch/lintian.txt" 2>&1 || true
cat "$scratch/lintian.txt"
if grep -Eq '^[EW]: ' "$scratch/lintian.txt"; then
  fail "lintian reports errors or warnings"
fi

version=$(dpkg-deb -f "$deb" Version)
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/korvalin usr/bin/vaskdb usr/share/man/man1/korvalin.1.gz \
         usr/share/man/man1/vaskdb.1.gz usr/share/doc/korvalin/copyright \
         usr/share/doc/korvalin/changelog.gz usr/share/bash-completion/completions/vaskdb; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done

# The copyright file's licence is LICENSE, word for word.
awk 'p { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: / { if (++n == 2) p = 1 }' \
  "$root/usr/share/doc/korvalin/copyright" >"$scratch/licence.txt"
cmp -s "$scratch/licence.txt" "$(dirname "$0")/../LICENSE" ||
  fail "the copyright file's licence differs from LICENSE"

for program in korvalin vaskdb; do
  first=$("$root/usr/bin/$program" --version </dev/null | head -n 1)
  [ "$first" = "$program (KORVALIN) $version" ] ||
    fail "$program --version says '$first', the package is $version"
done

# A database of our own generator, read through the unpacked vaskdb.
mkdir "$scratch/igm"
"$build/mkplayers" "$scratch/igm/EXPTRADE.DAT" 5 >/dev/null
lines=$("$root/usr/bin/vaskdb" --dir "$scratch/igm" list --format=csv | wc -l)
[ "$lines" -eq 6 ] || fail "vaskdb --dir list gave $lines lines, wanted a header and 5 records"
"$root/usr/bin/vaskdb" --dir "$scratch/igm" show 5 | grep -q "Record Number: 5 of 5" ||
  fail "vaskdb --dir show 5 does not show the fifth record"

for page in korvalin vaskdb; do
  file=$root/usr/share/man/man1/$page.1.gz
  out=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$file" 2>"$scratch/man.err")
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "man warns about $page.1"; }
  echo "$out" | grep -q "^NAME" || fail "man -l $page.1 shows no NAME section"
  echo "$out" | grep -q "KORVALIN $version" || fail "$page.1 does not carry version $version"
done
echo "package-check: $deb is good (version $version)"
