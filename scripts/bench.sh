#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. Not part of the test run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/setup.sh" --packages-only
build="${MAROVANE_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"

xvfb() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" "$@"; fi
}

run_bench() { # name, binary, args...
    local name="$1" bin="$2"; shift 2
    if [ -x "$bin" ]; then
        echo "=== $name ==="
        xvfb "$bin" "$@"
    else
        echo "=== $name: $bin not built ==="
    fi
}

run_bench "plug-in audio path" "$build/bench/plugin/marovane_plugin_bench"
run_bench "engine" "$build/bench/engine/marovane_engine_bench"
run_bench "video" "$build/bench/video/marovane_video_bench"
run_bench "picture vs audio" "$build/bench/video/marovane_avsync_bench"
run_bench "long VBR MP3: length and seeks" "$build/bench/video/marovane_media_index_bench"

# The vlc form, in its own build folder.
vlc_build="${MAROVANE_VLC_BUILD_DIR:-$here/build-vlc}"
cmake -S "$here" -B "$vlc_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAROVANE_FORM=vlc >/dev/null
cmake --build "$vlc_build" -j "$(nproc)"
run_bench "engine, vlc form" "$vlc_build/bench/engine/marovane_engine_bench"
run_bench "vlc form through the host: CPU, picture vs audio, note 15 to first sound" "$vlc_build/bench/vlc/marovane_vlc_bench"
run_bench "vlc form: picture on screen vs audio (as for the apple form)" "$vlc_build/bench/vlc/marovane_vlc_avsync_bench"
