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

# The same for file names, in any order: the file system's.
expect_files() {
    local want=$1
    shift
    local got
    got=$(offered "$@" | tr ' ' '\n' | sort | tr '\n' ' ')
    if [[ $got != "$want " ]]; then
        echo "FAIL: [$*] offers [$got], wanted [$want]"
        failures=$((failures + 1))
    fi
}

mkdir "$scratch/aa" "$scratch/ab" "$scratch/b"
: >"$scratch/af"
common="--dir --help --version --"

# Both word splittings of "--format=js": three words where = breaks words
# (bash's default), one where it does not.
expect "list show export check set newday history undo backup restore import" vaskdb ""
expect "export" vaskdb ex
expect "list" vaskdb --dir /x li
expect "list" vaskdb -- li
expect "text json csv ansi" vaskdb list --format = ""
expect "json" vaskdb list --format = j
expect "--format=json" vaskdb list --format=j
expect "csv" vaskdb export --format C
expect "" vaskdb set --format ""
expect "" vaskdb set 12 Play
expect "" vaskdb set ""
expect "" vaskdb set 12 Strength=
expect "$scratch/aa $scratch/ab" vaskdb --dir "$scratch/a"
expect "$scratch/aa $scratch/ab" list --dir = "$scratch/a"
expect "--dir=$scratch/aa --dir=$scratch/ab" vaskdb "--dir=$scratch/a"

# Each command: its options, its formats, the values that are typed, and
# its operands.
expect "$common --format --no-sauce --records" vaskdb list --
expect "--records" vaskdb list --format=ansi --r
expect "" vaskdb list --records ""
expect "" vaskdb list --records = ""
expect "--no-sauce" vaskdb list --records 1-3 --n
expect "" vaskdb list ""
expect "$common --format" vaskdb show --
expect "text json" vaskdb show 1 --format ""
expect "" vaskdb show ""
expect "$common --format --records" vaskdb export --
expect "--format=json --format=csv" vaskdb export --records=2- --format=
expect "$common --format" vaskdb check --
expect "text json" vaskdb check --format ""
expect "$common" vaskdb set --
expect "Strength=" vaskdb set 12 str
expect "Wisdom=" vaskdb --dir "$scratch" set 12 WIS
expect "Naughty=" vaskdb set --dir = "$scratch" 12 Love=3 na
expect "$common --all" vaskdb newday --
expect "" vaskdb newday ""
expect "$common --format --last --since" vaskdb history --
expect "" vaskdb history --last ""
expect "" vaskdb history --since ""
expect "text json" vaskdb history --last 3 --since 2026-01-01 --format ""
expect "" vaskdb history 4 ""
expect "$common --last" vaskdb undo --
expect "" vaskdb undo --last ""
expect "$common" vaskdb backup --
expect_files "$scratch/aa $scratch/ab $scratch/af" vaskdb backup "$scratch/a"
expect "" vaskdb backup "$scratch/af" "$scratch/a"
expect "$common --yes" vaskdb restore --
expect "$scratch/af" vaskdb restore --yes "$scratch/af"
expect_files "$scratch/aa $scratch/ab $scratch/af" vaskdb restore -- "$scratch/a"
expect "$common --format --dry-run" vaskdb import --
expect_files "$scratch/aa $scratch/ab $scratch/af" vaskdb import --format = csv "$scratch/a"
expect "" vaskdb import --format = csv "$scratch/af" ""

# Options before the command: its options before it, and the command found
# behind them, also where an option's value names a command.
expect "$common --format --no-sauce --records --all --last --since --yes --dry-run" vaskdb --
expect "list" vaskdb --format = json li
expect "list" vaskdb --records 1-5 --format=ansi l
expect "check" vaskdb --dir list ch
expect "--records" vaskdb --no-sauce list --r
expect "" vaskdb --last 3 history ""
expect "$common --last" vaskdb --last undo --
expect "$scratch/af" vaskdb --yes restore "$scratch/af"
expect "" vaskdb lsit ""
expect "$common" vaskdb lsit --

# Every option --help names for a command completes after it.
while read -r cmd rest; do
    for option in $(grep -Eo -- '--[a-z][a-z-]*' <<<"$rest"); do
        got=" $(offered vaskdb "$cmd" --) "
        if [[ $got != *" $option "* ]]; then
            echo "FAIL: $cmd: --help names $option, the completion offers [$got]"
            failures=$((failures + 1))
        fi
    done
done < <("$vaskdb" --help | grep -E '^  (list|show|export|check|set|newday|history|undo|backup|restore|import)( |$)')
[[ $("$vaskdb" --help | grep -c -E '^  [a-z]+( |$)') -ge 11 ]] || { echo "FAIL: --help lists no commands"; exit 1; }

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
