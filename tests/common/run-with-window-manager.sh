#!/usr/bin/env bash
# Runs a test program on an X display of its own (Xvfb) managed by openbox, so tests of
# focus, stacking and placement meet a real window manager without disturbing the
# display other tests share. Without Xvfb or openbox the program runs with
# MAROVANE_NO_WINDOW_MANAGER set to the reason, and its tests skip with that message.
set -u

for arg in "$@"; do
    if [ "$arg" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

missing=""
for tool in Xvfb openbox wmctrl xdotool; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done

if [ -n "$missing" ]; then
    export MAROVANE_NO_WINDOW_MANAGER="not installed:$missing (scripts/setup.sh installs them)"
    exec "$@"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: the server picks a free display number itself, so parallel runs never collide.
Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension GLX -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)

for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done

if [ ! -s "$work/display" ]; then
    echo "run-with-window-manager: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$(head -n 1 "$work/display")"
unset XAUTHORITY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)

for _ in $(seq 200); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.05
done

if ! wmctrl -m >/dev/null 2>&1; then
    echo "run-with-window-manager: openbox did not start:" >&2
    cat "$work/openbox.log" >&2
    exit 1
fi

"$@"
exit $?
