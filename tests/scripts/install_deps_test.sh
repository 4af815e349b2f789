#!/usr/bin/env bash
# scripts/install-deps with a stand-in package manager: nothing at all when nothing is missing;
# else one line per step, the package manager's output in the log it names, and the log's end
# when a step fails. Run from a copy of the script, so that its log lands in a scratch folder.
set -euo pipefail
source "$(dirname "$0")/script_check.sh" "$1" install-deps
log="$work/top/build-install-deps.log"

# dpkg-query: the packages in $INSTALLED are there ("all": every one).
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
case " $INSTALLED " in
    " all "|*" $package "*) printf 'install ok installed' ;;
    *) exit 1 ;;
esac
STUB
# apt-get: notes how it was called and talks as much as the real one; FAIL makes install fail.
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$CALLS"
i=0
while [ $i -lt 400 ]; do echo "Unpacking package-$i (1.0-1) ..."; i=$((i + 1)); done
case " $* " in
    *" install "*) if [ -n "${FAIL:-}" ]; then echo "E: Unable to locate package bogus"; exit 100; fi ;;
esac
STUB
cat >"$work/bin/id" <<'STUB'
#!/bin/sh
echo "${USER_ID:-0}"
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
echo "sudo $1" >>"$CALLS"
exec "$@"
STUB
chmod +x "$work/bin"/*

# Runs the copy with the stand-ins first on PATH; its output in out.txt and err.txt.
run() {
    rm -f "$work/calls" "$log"
    status=0
    env PATH="$work/bin:$PATH" CALLS="$work/calls" "$@" "$work/top/scripts/install-deps" test \
        >"$work/out.txt" 2>"$work/err.txt" || status=$?
}

# Nothing missing: not a word, and no package manager.
run env INSTALLED=all
[ "$status" -eq 0 ] || fail "nothing missing: status $status"
[ ! -s "$work/out.txt" ] && [ ! -s "$work/err.txt" ] || fail "nothing missing: it spoke"
[ ! -e "$work/calls" ] || fail "nothing missing: the package manager ran"

# Packages missing: four lines, the first naming the log, which holds all the rest.
run env INSTALLED="cmake make"
[ "$status" -eq 0 ] || fail "missing packages: status $status: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/out.txt")" -eq 4 ] || fail "missing packages: not one line per step:
$(cat "$work/out.txt")"
grep -q "^install-deps: .* packages to install; .* goes to $log\$" "$work/out.txt" ||
    fail "the first line does not name the log: $(head -n 1 "$work/out.txt")"
grep -q '^install-deps: installing g++ ' "$work/out.txt" || fail "no line for the install"
grep -q ' cmake ' "$work/out.txt" && fail "an installed package is installed again"
[ "$(grep -c '^Unpacking' "$log")" -eq 800 ] || fail "the log does not hold the package manager's output"
[ ! -s "$work/err.txt" ] || fail "missing packages: standard error: $(cat "$work/err.txt")"
grep -q '^apt-get -o DPkg::Lock::Timeout=900 .* update$' "$work/calls" || fail "no update: $(cat "$work/calls")"
grep -q '^apt-get .* install -y --no-install-recommends g++ .*tmux' "$work/calls" ||
    fail "no install of the missing packages: $(cat "$work/calls")"
grep -q '^sudo' "$work/calls" && fail "sudo used as root"

# A step that fails: status 1, the log's end on standard error, and where the whole log is.
run env INSTALLED="" FAIL=1
[ "$status" -eq 1 ] || fail "a failed install: status $status"
grep -q "^install-deps: that failed; the end of $log:\$" "$work/err.txt" || fail "a failed install does not name the log"
[ "$(tail -n 1 "$work/err.txt")" = 'E: Unable to locate package bogus' ] ||
    fail "a failed install does not show the log's end: $(tail -n 3 "$work/err.txt")"
[ "$(wc -l <"$work/err.txt")" -le 26 ] || fail "a failed install shows more than the log's end"
grep -q '^install-deps: done' "$work/out.txt" && fail "a failed install says done"

# Not root: the package manager runs through sudo.
run env INSTALLED="" USER_ID=1000
[ "$status" -eq 0 ] || fail "as a user: status $status"
[ "$(grep -c '^sudo apt-get$' "$work/calls")" -eq 2 ] || fail "as a user, not through sudo: $(cat "$work/calls")"

# A log given by name; where that cannot be written, one in TMPDIR.
run env INSTALLED="cmake" VORLAX_DEPS_LOG="$work/given.log"
grep -q "goes to $work/given.log\$" "$work/out.txt" && [ -s "$work/given.log" ] || fail "the log given is not used"
mkdir "$work/tmp"
run env INSTALLED="cmake" VORLAX_DEPS_LOG="$work/no-such-folder/given.log" TMPDIR="$work/tmp"
log_in_tmp=$(sed -n "s|.* goes to \($work/tmp/vorlax-install-deps\..*\.log\)\$|\1|p" "$work/out.txt")
[ -n "$log_in_tmp" ] && [ -s "$log_in_tmp" ] || fail "no log in TMPDIR: $(head -n 1 "$work/out.txt")"

finish install-deps
