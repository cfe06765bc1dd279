#!/bin/sh
# PROGRAM.exe needs no DLL beside it: every DLL it imports is one of
# Windows' own, in the system directory of the Wine prefix.
#   no_dll_beside.sh OBJDUMP PROGRAM.exe
set -u
objdump=$1 program=$2
system32=${WINEPREFIX:?}/drive_c/windows/system32
[ -d "$system32" ] || { echo "no Wine prefix at $WINEPREFIX" >&2; exit 1; }
dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "$program: no imports read" >&2; exit 1; }
status=0
for dll in $dlls; do
  if [ -z "$(find "$system32" -maxdepth 1 -iname "$dll")" ]; then
    echo "$program imports $dll, which Windows does not have" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "$program imports only Windows' own DLLs:" $dlls
exit $status
