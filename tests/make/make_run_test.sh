#!/bin/sh
# `make run` builds only the editor and the sample generator, and `make test`
# builds everything: what make would run, read without running it.
#   make_run_test.sh SOURCE_DIR
set -eu
src=$1
run=$(env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -n -C "$src" run BUILD=scratch-build JOBS=3 2>&1)
test=$(env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -n -C "$src" test BUILD=scratch-build JOBS=3 2>&1)
echo "$run" | grep -q -- '^cmake --build scratch-build -j 3 --target korvalin mkplayers$' ||
  { echo "make run does not build korvalin and mkplayers alone:"; echo "$run"; exit 1; }
if echo "$run" | grep -q -- '^cmake --build scratch-build -j 3$'; then
  echo "make run builds everything:"; echo "$run"; exit 1
fi
echo "$test" | grep -q -- '^cmake --build scratch-build -j 3$' ||
  { echo "make test does not build everything:"; echo "$test"; exit 1; }
echo "make run builds only what it runs"
