#!/bin/sh
# Runs the completion test in a bash without start-up files; skipped (77)
# where there is no bash.
#   run.sh COMPLETION VASKDB MKPLAYERS
command -v bash >/dev/null 2>&1 || { echo "no bash here: skipped"; exit 77; }
exec bash --norc --noprofile "$(dirname "$0")/vaskdb_completion_test.bash" "$@"
