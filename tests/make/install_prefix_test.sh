#!/bin/sh
# `cmake --install BUILD --prefix P` writes everything under P and nothing
# outside it: every path of its manifest lies under P, the completion among
# them where bash-completion looks. An absolute destination is first refused
# by cmake itself, so that a fault writes nothing outside the scratch prefix.
#   install_prefix_test.sh BUILD
set -eu
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
unset DESTDIR

guard=$scratch/guard
if ! cmake -DCMAKE_INSTALL_PREFIX="$guard" -DCMAKE_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION=ON \
  -P "$build/cmake_install.cmake" >"$scratch/guard.log" 2>&1; then
  cat "$scratch/guard.log"
  echo "FAIL: the install has a destination outside its prefix"
  exit 1
fi

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; echo "FAIL: cmake --install"; exit 1; }
manifest=$build/install_manifest.txt
[ -s "$manifest" ] || { echo "FAIL: no install manifest in $build"; exit 1; }
outside=$(grep -v "^$prefix/" "$manifest" || true)
[ -z "$outside" ] || { echo "FAIL: installed outside $prefix:"; echo "$outside"; exit 1; }
for f in bin/korvalin bin/vaskdb share/bash-completion/completions/vaskdb \
         share/man/man1/vaskdb.1.gz; do
  grep -qx "$prefix/$f" "$manifest" || { echo "FAIL: the install lacks $f"; exit 1; }
  [ -f "$prefix/$f" ] || { echo "FAIL: $prefix/$f was not written"; exit 1; }
done
echo "the install stays in its prefix ($(wc -l <"$manifest") files)"
