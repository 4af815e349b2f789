#!/usr/bin/env bash
# The play command's bank install: a missing file is installed, an older bundled copy replaced,
# a file the player put there kept. Prints "N passed, N failed".
set -u
install_bank=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
expect() {  # expect NAME ACTUAL WANTED
    if [ "$2" = "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $1: got '$2', wanted '$3'"
    fi
}

printf 'bank one' > "$work/bank1"
printf 'bank two' > "$work/bank2"
mkdir "$work/data"

"$install_bank" "$work/bank1" "$work/data"
expect "installed when missing" "$(cat "$work/data/VORLAX.DAT")" "bank one"

"$install_bank" "$work/bank2" "$work/data"
expect "an older bundled copy is replaced" "$(cat "$work/data/VORLAX.DAT")" "bank two"

printf 'my own questions' > "$work/data/VORLAX.DAT"
"$install_bank" "$work/bank1" "$work/data"
expect "the player's own file is kept" "$(cat "$work/data/VORLAX.DAT")" "my own questions"

rm "$work/data/VORLAX.DAT" "$work/data/.VORLAX.DAT.bundled"
printf 'their file' > "$work/data/VORLAX.DAT"
"$install_bank" "$work/bank1" "$work/data"
expect "a file without a stamp is kept" "$(cat "$work/data/VORLAX.DAT")" "their file"

"$install_bank" "$work/missing-bank" "$work/data"
expect "no bank built changes nothing" "$(cat "$work/data/VORLAX.DAT")" "their file"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
