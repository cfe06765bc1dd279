#!/bin/sh
# A program of the standalone build is linked statically: it names no shared
# library and asks for no dynamic loader.
# Usage: static_binary.sh BINARY. Exit 77 (skipped) without readelf.
bin=$1
command -v readelf >/dev/null 2>&1 || { echo "readelf not found: skipped"; exit 77; }
headers=$(readelf -lW "$bin") || { echo "readelf failed on $bin"; exit 1; }
# The check means something only while the headers were read.
echo "$headers" | grep -q 'LOAD' || { echo "no program headers in $bin"; exit 1; }
rc=0
if echo "$headers" | grep -q 'INTERP'; then
  echo "$bin asks for a dynamic loader:"
  echo "$headers" | grep -A1 'INTERP' | head -2
  rc=1
fi
needed=$(readelf -dW "$bin" | grep 'NEEDED')
if [ -n "$needed" ]; then
  echo "$bin needs shared libraries:"
  echo "$needed"
  rc=1
fi
exit $rc
