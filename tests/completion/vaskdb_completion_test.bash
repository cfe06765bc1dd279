# vaskdb's bash completion, sourced as bash-completion would: registered for
# vaskdb, and what it offers for a table of command lines. Its field names
# must be the ones vaskdb itself writes.
#   vaskdb_completion_test.bash COMPLETION VASKDB MKPLAYERS
set -u
completion=$1 vaskdb=$2 mkplayers=$3
failures=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaskdb-completion.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: $completion does not source"; exit 1; }

registered=$(complete -p vaskdb 2>&1)
if [[ $registered != "complete -F _vaskdb vaskdb" ]]; then
    echo "FAIL: complete -p vaskdb says: $registered"
    exit 1
fi
func=_vaskdb

# What the completion offers for the words given, the last being the one
# under the cursor, as bash passes them.
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$func" vaskdb "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"
}

expect() {
    local want=$1
    shift
    local got
    got=$(offered "$@")
    if [[ $got != "$want" ]]; then
        echo "FAIL: [$*] offers [$got], wanted [$want]"
        failures=$((failures + 1))
    fi
}

mkdir "$scratch/aa" "$scratch/ab" "$scratch/b"
: >"$scratch/af"

# Both word splittings of "--format=js": three words where = breaks words
# (bash's default), one where it does not.
expect "list show export check set newday history undo backup restore import" vaskdb ""
expect "export" vaskdb ex
expect "list" vaskdb --dir /x li
expect "list" vaskdb -- li
expect "text json csv ansi" vaskdb list --format = ""
expect "json" vaskdb list --format = j
expect "--format=json" vaskdb list --format=j
expect "text json" vaskdb show 1 --format ""
expect "csv" vaskdb export --format C
expect "" vaskdb check --format ""
expect "--dir --help --version -- --format" vaskdb list --
expect "--dir --help --version -- --all" vaskdb newday --
expect "--dir --help --version -- --last" vaskdb undo --
expect "--dir --help --version -- --yes" vaskdb restore --
expect "--dir --help --version -- --format --dry-run" vaskdb import --
expect "text json" vaskdb history --format ""
expect "--dir --help --version --" vaskdb --
expect "Strength=" vaskdb set 12 str
expect "Wisdom=" vaskdb --dir "$scratch" set 12 WIS
expect "Naughty=" vaskdb set --dir = "$scratch" 12 Love=3 na
expect "" vaskdb set 12 Play
expect "" vaskdb set ""
expect "" vaskdb set 12 Strength=
expect "$scratch/aa $scratch/ab" vaskdb --dir "$scratch/a"
expect "$scratch/aa $scratch/ab" list --dir = "$scratch/a"
expect "--dir=$scratch/aa --dir=$scratch/ab" vaskdb "--dir=$scratch/a"

# Every field that set takes, and no other: the CSV header of an export
# less the record number, its base and the display-only PlayNum.
"$mkplayers" "$scratch/EXPTRADE.DAT" 1 >/dev/null || { echo "FAIL: mkplayers"; exit 1; }
header=$("$vaskdb" --dir "$scratch" export --format=csv | head -n 1 | tr -d '\r')
want=""
IFS=, read -r -a names <<<"$header"
for n in "${names[@]}"; do
    [[ $n == record || $n == base || $n == PlayNum ]] || want+="${want:+ }$n="
done
[[ -n $want && $want == *Strength=* ]] || { echo "FAIL: no fields in [$header]"; exit 1; }
expect "$want" vaskdb set 1 ""

if ((failures > 0)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "all completion cases passed"
