#!/usr/bin/env bash
# Renders the plug-in editor at its default size to <build>/editor.png (the same picture
# the editor tests write and check on every run). Optionally copies it to the path given.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$here/build}"
jobs="${MAROVANE_JOBS:-$(nproc)}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target marovane_editor_tests
xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$build/tests/plugin/ui/marovane_editor_tests" --gtest_filter='EditorTest.PictureAtDefaultSize'

if [[ $# -ge 1 ]]; then
    cp "$build/editor.png" "$1"
    echo "copied to $1"
fi
