#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds, then runs
#   1. the libFuzzer targets for engine commands, state blocks and playlist files
#      (clang, bounded time, side by side),
#   2. the session-file tests under ThreadSanitizer,
#   3. the non-GUI tests, then the editor and playlist tests, under AddressSanitizer +
#      UndefinedBehaviorSanitizer,
#   4. every test of the Release build under Xvfb (GUI and end-to-end included),
#   5. every test of the vlc form's Release build (build-vlc/) under Xvfb, the CLAP
#      form's with its engine beside Marovane2.clap included.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

"$here/scripts/setup.sh" --packages-only

jobs="${MAROVANE_JOBS:-$(nproc)}"
test_jobs=$(( jobs > 8 ? 8 : jobs ))
export CTEST_OUTPUT_ON_FAILURE=1

xvfb() { xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" "$@"; }

configure() { # dir, extra args...
    local dir="$1"; shift
    cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
}

echo "=== fuzzing engine commands, state blocks and playlist files (clang, libFuzzer) ==="
configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMAROVANE_FUZZ=ON
"$here/scripts/fuzz.sh" build-fuzz

echo "=== session file under ThreadSanitizer ==="
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAROVANE_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target marovane_shared_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan -L tsan -j "$test_jobs"

echo "=== tests under AddressSanitizer and UndefinedBehaviorSanitizer ==="
configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAROVANE_SANITIZE=address
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan -L core -j "$test_jobs"
# The editor and playlist on a display too. The engine's OpenGL window tests (GuiTest.*)
# stay out: Mesa's software renderer and JUCE's OpenGL context leak inside those libraries.
xvfb ctest --test-dir build-asan -L gui -LE e2e -E '^GuiTest[.]' -j "$test_jobs"
# The CLAP adapter's answers to a misbehaving host, its notes and its state streams.
ctest --test-dir build-asan -R '^ClapHostE2E[.](AMisbehaving|NotesAndMidi|StateSaved)' -j "$test_jobs"
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "=== all tests (Release, under Xvfb) ==="
configure build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
xvfb ctest --test-dir build -j "$test_jobs"

echo "=== the vlc form: all its tests (Release, under Xvfb) ==="
configure build-vlc -DCMAKE_BUILD_TYPE=Release -DMAROVANE_FORM=vlc
cmake --build build-vlc -j "$jobs"
xvfb ctest --test-dir build-vlc -j "$test_jobs"
