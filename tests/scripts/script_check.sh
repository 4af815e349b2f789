# Shared by the checks of scripts/ (source it with the checkout and the script's name): a scratch
# copy of the checkout's layout holding that one script, a folder for stand-in commands, and the
# count of failures.
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/top/scripts" "$work/bin"
cp "$top/scripts/$2" "$work/top/scripts/"

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
# The last word: how many checks failed, as the exit status too.
finish() {
    echo "$1: $failures failed"
    [ "$failures" -eq 0 ]
}
