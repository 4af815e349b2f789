#!/usr/bin/env bash
# scripts/play with stand-ins for the package installer, cmake and the game: the game it starts
# finds the installed bin on PATH and the manual on MANPATH, gets the options given and passes
# on its exit status; afterwards play says how to reach both from a shell; a failed build shows
# its log's end.
set -euo pipefail
source "$(dirname "$0")/script_check.sh" "$1" play
printf '#!/bin/sh\nexit 0\n' >"$work/top/scripts/install-deps"
install="$work/top/build-release/install"

# cmake: "installs" a game that tells what it was started with; FAIL makes the build fail.
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
case "$1" in
    --build) if [ -n "${FAIL:-}" ]; then echo "error: the compiler broke"; exit 2; fi ;;
    --install)
        mkdir -p "$2/install/bin" "$2/install/share/man/man6"
        printf '.TH VORLAX 6\n' >"$2/install/share/man/man6/vorlax.6"
        printf '#!/bin/sh\nexit 0\n' >"$2/install/bin/vorlax-questions"
        cat >"$2/install/bin/vorlax" <<'GAME'
#!/bin/sh
echo "game PATH=$PATH"
echo "game MANPATH=$MANPATH"
echo "game tool=$(command -v vorlax-questions)"
echo "game options=$*"
if command -v man >/dev/null; then echo "game manual=$(man -w 6 vorlax)"; fi
exit 3
GAME
        chmod +x "$2/install/bin/vorlax" "$2/install/bin/vorlax-questions" ;;
esac
STUB
chmod +x "$work/bin/cmake" "$work/top/scripts/install-deps"

status=0
env PATH="$work/bin:$PATH" MANPATH= "$work/top/scripts/play" --dir "a folder" \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
out=$(cat "$work/out.txt")
[ "$status" -eq 3 ] || fail "the game's exit status is not passed on: $status"
[ "$(head -n 1 "$work/out.txt")" = "Building VORLAX (log: $work/top/build-release.log)" ] ||
    fail "more than one line before the game: $out"
grep -qx "game PATH=$install/bin:.*" <<<"$out" || fail "the installed bin is not first on PATH: $out"
grep -qx "game MANPATH=$install/share/man:" <<<"$out" || fail "the manual is not on MANPATH: $out"
grep -qx "game tool=$install/bin/vorlax-questions" <<<"$out" || fail "vorlax-questions is not found: $out"
grep -qx "game options=--dir a folder" <<<"$out" || fail "the options are not given on: $out"
if grep -q '^game manual=' <<<"$out"; then
    grep -qx "game manual=$install/share/man/man6/vorlax.6" <<<"$out" || fail "man 6 vorlax misses it: $out"
else
    echo "skipped: man 6 vorlax (man is not installed)"
fi
# After the game, once: the lines that reach them from a shell.
hint=$(sed -n '/^game /!p' "$work/out.txt" | tail -n +2)
[ "$(grep -c 'vorlax-questions and man 6 vorlax work in a shell' <<<"$hint")" -eq 1 ] &&
    [ "$(grep -c '^  export ' <<<"$hint")" -eq 2 ] || fail "not said once how to reach them: $hint"
(
    PATH=/usr/bin:/bin MANPATH=
    eval "$(grep '^  export ' <<<"$hint" || true)"
    [ "$(command -v vorlax-questions)" = "$install/bin/vorlax-questions" ]
    [ "$MANPATH" = "$install/share/man:" ]
) || fail "the lines it gives do not reach them: $hint"
[ ! -s "$work/err.txt" ] || fail "standard error: $(cat "$work/err.txt")"

# A build that fails: the log's end, where the whole log is, and no game.
status=0
env PATH="$work/bin:$PATH" FAIL=1 "$work/top/scripts/play" >"$work/out.txt" 2>"$work/err.txt" ||
    status=$?
[ "$status" -eq 1 ] || fail "a failed build: status $status"
grep -q '^error: the compiler broke$' "$work/err.txt" || fail "a failed build does not show its log: $(cat "$work/err.txt")"
grep -q "the whole log is in $work/top/build-release.log" "$work/err.txt" || fail "a failed build does not name its log"

finish play
