#!/bin/sh
# A statically linked program must call none of the C library's name
# services: in a static binary they load the shared NSS modules at run time,
# which must then match the build machine's C library, and the link warns.
# Usage: no_run_time_lookups.sh BINARY. Exit 77 (skipped) without nm.
bin=$1
command -v nm >/dev/null 2>&1 || { echo "nm not found: skipped"; exit 77; }
syms=$(nm "$bin") || { echo "nm failed on $bin"; exit 1; }
# The check means something only while the binary has its symbols.
echo "$syms" | grep -q ' main$' || { echo "no symbols in $bin"; exit 1; }
found=$(echo "$syms" | grep -E ' [TtWw] (__)?(getpw|getgr|getspnam|getaddrinfo|gethostby|getservby|getprotoby|getnetby|getlogin|initgroups)' )
if [ -n "$found" ]; then
  echo "$bin holds the C library's name look-ups:"
  echo "$found" | head -10
  exit 1
fi
exit 0
