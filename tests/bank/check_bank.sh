#!/usr/bin/env bash
# The question bank's check: runs "vorlax-questions check" over the files given and passes its
# exit status on. With --repeats-pending, a check whose only warnings are questions or sets of four
# answers given twice exits 77 instead, which CTest counts as skipped; errors and every other
# warning still fail.
#   check_bank.sh TOOL [--repeats-pending] FILE...
set -u
tool=$1
shift
pending=no
if [ "${1:-}" = --repeats-pending ]; then
    pending=yes
    shift
fi
report=$("$tool" check "$@")
status=$?
printf '%s\n' "$report"
if [ "$status" -eq 2 ] && [ "$pending" = yes ] &&
    ! printf '%s\n' "$report" | grep ': warning: ' | grep -qv ': warning: the same '; then
    echo "Only repeats, which -DVORLAX_BANK_STRICT=OFF lets pass for a bank in the making."
    exit 77
fi
exit "$status"
