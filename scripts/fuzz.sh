#!/usr/bin/env bash
# Builds the engine-command fuzzer in the given clang build tree and runs it for a
# bounded time (MAROVANE_FUZZ_SECONDS, default 60).
set -euo pipefail
dir="${1:?build dir}"
seconds="${MAROVANE_FUZZ_SECONDS:-60}"
cmake --build "$dir" -j "$(nproc)" --target marovane_command_fuzzer
corpus="$dir/fuzz-corpus"
mkdir -p "$corpus"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
log="$dir/fuzz.log"
status=0
"$dir/tests/fuzz/marovane_command_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/" -dict="$here/tests/fuzz/commands.dict" "$corpus" "$here/tests/fuzz/seeds" \
    > "$log" 2>&1 || status=$?

# Only the end of the log: the crash report on failure, the final figures otherwise.
if [ "$status" -ne 0 ]; then
    tail -n 100 "$log"
    echo "fuzzer failed (exit $status); inputs that crashed it are in $dir/" >&2
    exit "$status"
fi
tail -n 3 "$log"
