#!/bin/sh
# The record's field accessors are inlined wherever vaskdb calls them: a walk
# reads every field of every record, and a call per field made check's walk
# over a million records spend a third of its instructions in Num. An out-of-
# line copy in the binary means some caller calls it.
# Usage: accessors_inline.sh VASKDB_BINARY. Exit 77 (skipped) without nm.
bin=$1
command -v nm >/dev/null 2>&1 || { echo "nm not found: skipped"; exit 77; }
syms=$(nm -C "$bin") || { echo "nm failed on $bin"; exit 1; }
# The check means something only while the binary has its symbols.
echo "$syms" | grep -q 'vaskdb::Problems' || { echo "no vaskdb::Problems in $bin"; exit 1; }
found=$(echo "$syms" | grep -E 'playerdb::Potions_Info::(Num|SetNum|StrView)\(')
if [ -n "$found" ]; then
  echo "$bin calls record accessors out of line:"
  echo "$found"
  exit 1
fi
exit 0
