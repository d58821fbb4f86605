#!/usr/bin/env bash
# Builds the libFuzzer targets in the given clang build tree and runs them side by side
# for a bounded time each: engine commands (MAROVANE_FUZZ_SECONDS, default 60), the
# plug-in's state block and playlist files (MAROVANE_FUZZ_INPUT_SECONDS, default 45).
set -euo pipefail
dir="${1:?build dir}"
command_seconds="${MAROVANE_FUZZ_SECONDS:-60}"
input_seconds="${MAROVANE_FUZZ_INPUT_SECONDS:-45}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz="$here/tests/fuzz"
cmake --build "$dir" -j "$(nproc)" --target marovane_command_fuzzer marovane_state_fuzzer marovane_playlist_fuzzer

# name, seconds, dictionary, seed folder
run() {
    local name="$1" seconds="$2" dict="$3" seeds="$4"
    local corpus="$dir/fuzz-corpus/$name"
    mkdir -p "$corpus" "$dir/fuzz-artifacts/$name"
    "$dir/tests/fuzz/marovane_${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$dir/fuzz-artifacts/$name/" -dict="$dict" "$corpus" "$seeds" \
        > "$dir/fuzz-$name.log" 2>&1
}

names=(command state playlist)
run command "$command_seconds" "$fuzz/commands.dict" "$fuzz/seeds" & pids=($!)
run state "$input_seconds" "$fuzz/state.dict" "$fuzz/state-seeds" & pids+=($!)
run playlist "$input_seconds" "$fuzz/playlist.dict" "$fuzz/playlist-seeds" & pids+=($!)

failed=0

for i in "${!names[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    log="$dir/fuzz-${names[$i]}.log"
    echo "--- ${names[$i]} fuzzer ---"

    # Only the end of the log: the crash report on failure, the final figures otherwise.
    if [ "$status" -ne 0 ]; then
        tail -n 100 "$log"
        echo "${names[$i]} fuzzer failed (exit $status); inputs that crashed it are in $dir/fuzz-artifacts/${names[$i]}/" >&2
        failed=1
    else
        tail -n 3 "$log"
    fi
done

exit "$failed"
