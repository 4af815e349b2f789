#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on a scratch copy of its seed corpus, so that the
# committed seeds stay as they are. Exits non-zero on any finding (crash, sanitizer report,
# leak, slow input, memory over the limit); the input that caused it is left in the scratch
# folder as crash-*, leak-*, timeout-* or oom-*.
#
#   run_fuzzer.sh FUZZER SEEDS SCRATCH SECONDS [TIMEOUT_SECONDS] [RSS_LIMIT_MB] [KEEP]
#
# With KEEP=keep the scratch corpus is kept and grown from run to run (scripts/fuzz).
set -euo pipefail
fuzzer=$1 seeds=$2 scratch=$3 seconds=$4
timeout_seconds=${5:-10} rss_limit_mb=${6:-2048} keep=${7:-}

if [[ $keep != keep ]]; then
    rm -rf "$scratch"
fi
mkdir -p "$scratch/corpus"
rm -f "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-* \
    "$scratch"/slow-unit-*
if [[ -d $seeds ]]; then
    cp -n "$seeds"/* "$scratch/corpus/" 2>/dev/null || true
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
"$fuzzer" -max_total_time="$seconds" -timeout="$timeout_seconds" -rss_limit_mb="$rss_limit_mb" \
    -artifact_prefix="$scratch/" -print_final_stats=1 "$scratch/corpus" || status=$?

findings=$(find "$scratch" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
    -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
if [[ $status -ne 0 || -n $findings ]]; then
    echo "FUZZ FINDING in $(basename "$fuzzer") (exit status $status):" >&2
    for file in $findings; do
        echo "  $file" >&2
    done
    exit 1
fi
echo "$(basename "$fuzzer"): no findings in $seconds s"
