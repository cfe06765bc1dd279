#!/bin/sh
# Builds TARGETs of the Windows build in BUILD, everything that compiles
# (make -k), then names what did not: the programs missing from BUILD, for
# each target that failed the sources that did not compile, and the programs
# that did not link with what they lacked. Exit code 1 when anything failed.
#   tools/windows-build.sh BUILD JOBS TARGET...
set -u
build=$1 jobs=$2
shift 2
log=$build/windows-build.log
cmake --build "$build" -j "$jobs" --target "$@" -- -k >"$log" 2>&1
rc=$?
# The compiler's own words, as a build that stops at the first error shows
# them.
grep -E "error|warning" "$log" | grep -v "^g*make" | head -n 20
missing=""
for program in korvalin vaskdb mkplayers; do
  for target in "$@"; do
    if [ "$target" = "$program" ] || [ "$target" = all ]; then
      [ -f "$build/$program.exe" ] || missing="$missing $program.exe"
      break
    fi
  done
done
failed=$(sed -n 's|.*\*\*\* \[.*CMakeFiles/\([A-Za-z0-9_]*\)\.dir/\(.*\)\.obj\] Error.*|\1: \2|p' "$log" |
  sed 's|[^ ]*/||2' | sort -u)
unlinked=$(sed -n 's|.*\*\*\* \[.*CMakeFiles/\([A-Za-z0-9_]*\)\.dir/build\.make:[0-9]*: .*\.exe\] Error.*|\1|p' "$log" |
  sort -u | tr '\n' ' ')
# (Parallel jobs' output may run into one another's lines.)
undefined=$(grep -o "undefined reference to \`[A-Za-z_][^'\`]*'" "$log" | sed "s/^[^\`]*\`//; s/'\$//" |
  sort -u)
if [ $rc -ne 0 ] || [ -n "$missing" ]; then
  echo "windows: not built:${missing:- (see $log)}" >&2
  if [ -n "$failed" ]; then
    echo "windows: did not compile (target: source):" >&2
    echo "$failed" | sed 's/^/  /' >&2
  fi
  if [ -n "$unlinked" ]; then
    echo "windows: did not link: $unlinked" >&2
    echo "$undefined" | head -n 10 | sed 's/^/  undefined: /' >&2
  fi
  exit 1
fi
echo "windows: built in $build"
