#!/bin/sh
# The vaskdb binary draws records through the record view and holds no
# dialog, keyboard or editor code: its symbols must name none of them.
# Usage: no_dialog_code.sh VASKDB_BINARY. Exit 77 (skipped) without nm.
bin=$1
command -v nm >/dev/null 2>&1 || { echo "nm not found: skipped"; exit 77; }
syms=$(nm -C "$bin") || { echo "nm failed on $bin"; exit 1; }
# The check means something only while the binary has its symbols.
echo "$syms" | grep -q 'recordview::WriteFields' || { echo "no recordview::WriteFields in $bin"; exit 1; }
rc=0
for s in 'ui::PromptNum' 'ui::PromptStr' 'ui::PromptOK' 'ui::PromptYesNo' 'ui::Gold' \
         'ui::Keyboard' 'tolvware::AInput' 'editor::'; do
  n=$(echo "$syms" | grep -cF "$s")
  if [ "$n" -ne 0 ]; then
    echo "$bin holds $n symbols of $s:"
    echo "$syms" | grep -F "$s" | head -5
    rc=1
  fi
done
exit $rc
