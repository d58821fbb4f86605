#!/usr/bin/env bash
# The main job: installs what is missing, builds, installs Marovane2.vst3 into ~/.vst3
# and runs the bundled VST3 host (MarovaneHost) on the installed plug-in, as a DAW would:
# it scans the plug-in, restores a playlist of a generated track, starts it with MIDI
# note 15 and writes what the DAW hears to out/marovane-output.wav, then saves a
# picture of the editor to out/editor.png. Without a display the GUI parts run under
# xvfb-run. Then it builds the vlc form (engine on libVLC) in build-vlc/ and plays a video
# through it (scripts/run.sh --vlc runs only that part). Each step is a function; main at
# the bottom strings them together.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$here/build}"
out="${MAROVANE_OUT_DIR:-$here/out}"
host="$build/tools/MarovaneHost"
plugin="$HOME/.vst3/Marovane2.vst3"
rate=48000
block=512

step() { printf '\n=== %s ===\n' "$*"; }

# Runs a command that needs a display, under xvfb-run when there is none.
with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    elif command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" "$@"
    else
        echo "no display and no xvfb-run: install xvfb (scripts/setup.sh)" >&2
        return 5
    fi
}

engine_in_bundle() { [ -x "$plugin/Contents/Resources/MarovaneEngine" ]; }

ensure_built() {
    step "packages and build"
    "$here/scripts/setup.sh" --packages-only
    MAROVANE_BUILD_DIR="$build" "$here/scripts/build.sh"
}

install_plugin() {
    step "installing the plug-in into ~/.vst3"
    cmake --build "$build" --target install_vst3 >/dev/null
    ls -R "$plugin" | sed 's/^/  /'
}

scan_plugin() {
    step "what a DAW sees when it scans $plugin"
    "$host" --plugin "$plugin" --scan
    "$host" --plugin "$plugin" --layouts | grep '^LAYOUT'
}

# make_media FILE SECONDS: a stereo test track (a chord with a slow fade), made with sox.
make_media() {
    local file="$1" seconds="$2"
    sox -R -n -r 44100 -b 16 -c 2 "$file" synth "$seconds" sine 220 sine 277.18 sine 329.63 \
        remix 1,2,3 1,2,3 gain -9 fade 0.05 "$seconds" 0.5
    echo "media: $file ($(soxi -V1 -D "$file") s, $(soxi -V1 -r "$file") Hz)"
}

# write_state FILE TRACK...: a saved plug-in state whose playlist holds the tracks.
write_state() {
    local file="$1"; shift
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<LumerockState active="0">\n  <Playlist>\n'
        local track
        for track in "$@"; do
            printf '    <Item path="%s" title="%s" vol="1.0" pitch="0" speed="1.0" delay="0" xfade="0"/>\n' \
                "$track" "$(basename "${track%.*}")"
        done
        printf '  </Playlist>\n</LumerockState>\n'
    } > "$file"
}

# report_wav FILE: length and level of what the DAW received.
report_wav() {
    local file="$1"
    echo "output: $file"
    echo "  length: $(soxi -V1 -D "$file") s at $(soxi -V1 -r "$file") Hz, $(soxi -V1 -c "$file") channels"
    sox -V1 "$file" -n stats 2>&1 | awk '/^(Pk lev dB|RMS lev dB)/ { printf "  %s dBFS: %s\n", ($1 == "Pk" ? "peak" : "RMS"), $4 }'
}

# print_session LOG: the session counters of the last SESSIONINFO line, one per line.
print_session() {
    grep '^SESSIONINFO' "$1" | tail -n 1 | tr ' ' '\n' | grep '=' | sed 's/^/  /'
}

play_playlist() {
    step "playing a playlist through the host (note 15 at block 0)"
    local media="$out/marovane-demo.wav" state="$out/marovane-state.xml" log="$out/host-play.log"
    make_media "$media" 6
    write_state "$state" "$media"
    with_display "$host" --plugin "$plugin" --state-xml "$state" --wait-ready 30 \
        --rate "$rate" --block "$block" --seconds 5 --midi 15@0 --status-every 100 \
        --out "$out/marovane-output.wav" --print-session | tee "$log" | grep -v '^SESSIONINFO'
    report_wav "$out/marovane-output.wav"
    echo "session counters:"
    print_session "$log"
}

# Before the engine exists: the plug-in loads, counts MIDI notes and stays silent.
show_plugin_alone() {
    step "no engine in the bundle: the plug-in loads, counts MIDI notes, stays silent"
    local log="$out/host-run.log"
    "$host" --plugin "$plugin" --rate "$rate" --block "$block" --blocks 400 \
        --midi 15@0,15@100,16@200,17@300 --status-every 100 \
        --out "$out/marovane-output.wav" --print-session | tee "$log" | grep -v '^SESSIONINFO'
    report_wav "$out/marovane-output.wav"
    echo "session counters:"
    print_session "$log"
}

save_editor_picture() {
    step "a picture of the editor"
    local args=(--plugin "$plugin" --snapshot "$out/editor.png")
    [ -f "$out/marovane-state.xml" ] && args+=(--state-xml "$out/marovane-state.xml")
    with_display "$host" "${args[@]}" | grep '^SNAPSHOT'
}

show_plugin_log() {
    step "plug-in log (last lines)"
    grep -v '^[[:space:]]*$' "$HOME/.config/Marovane/Logs/Marovane_VST_Log.txt" 2>/dev/null | tail -n 8 | sed 's/^/  /' || true
}

# The vlc form (engine on libVLC) in a build folder of its own, installed under out/
# so that it does not replace the plug-in in ~/.vst3: a video played through the host,
# and a screenshot that shows where libVLC drew its picture.
play_video_vlc_form() {
    step "the vlc form: a video through the host, its picture in the engine's window"
    local vlc_build="${MAROVANE_VLC_BUILD_DIR:-$here/build-vlc}" vlc_out="$out/vlc-form"
    mkdir -p "$vlc_out"
    MAROVANE_BUILD_DIR="$vlc_build" "$here/scripts/build.sh" -DMAROVANE_FORM=vlc -DMAROVANE_VST3_INSTALL_DIR="$vlc_out"
    cmake --build "$vlc_build" --target install_vst3 >/dev/null
    echo "installed: $vlc_out/Marovane2.vst3"
    ls -l "$vlc_out/Marovane2.vst3/Contents/x86_64-linux" | sed 's/^/  /'
    with_display "$here/scripts/vlc-video.sh" "$vlc_build/tools/MarovaneHost" "$vlc_out/Marovane2.vst3" "$vlc_out"
    report_wav "$vlc_out/vlc-video-output.wav"
}

main() {
    if [ "${1:-}" = "--vlc" ]; then
        "$here/scripts/setup.sh" --packages-only
        mkdir -p "$out"
        play_video_vlc_form
        step "done: results in $out/vlc-form"
        return
    fi

    ensure_built
    install_plugin
    mkdir -p "$out"
    scan_plugin

    if engine_in_bundle; then
        play_playlist
        play_playlist_autoplay
    else
        show_plugin_alone
    fi

    save_editor_picture
    show_plugin_log
    play_video_vlc_form
    step "done: results in $out"
}

# ---------------------------------------------------------------------------------------
# Playlist and Auto-Play (from the playlist work): several generated tracks in the
# project's playlist, the editor open, play pressed once by MIDI note 15; the editor's
# Auto-Play plays the list through, each track after its predecessor ended plus its
# wait. Prints when each track started, from the host's STATUS lines.

# make_tone FILE SECONDS FREQUENCY: a stereo tone with short fades, made with sox.
make_tone() {
    local file="$1" seconds="$2" frequency="$3"
    sox -R -n -r 44100 -b 16 -c 2 "$file" synth "$seconds" sine "$frequency" gain -9 fade 0.02 "$seconds" 0.05
}

# write_playlist_state FILE "PATH|DELAY"...: a saved state with those tracks, the first current.
write_playlist_state() {
    local file="$1"; shift
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<LumerockState active="0">\n  <Playlist>\n'
        local entry
        for entry in "$@"; do
            local path="${entry%|*}" delay="${entry##*|}"
            printf '    <Item path="%s" title="%s" vol="1.0" pitch="0" speed="1.0" delay="%s" xfade="0"/>\n' \
                "$path" "$(basename "${path%.*}")" "$delay"
        done
        printf '  </Playlist>\n</LumerockState>\n'
    } > "$file"
}

play_playlist_autoplay() {
    step "a playlist of four tracks played through with Auto-Play (editor open)"
    local state="$out/marovane-autoplay-state.xml" log="$out/host-autoplay.log"
    local wav="$out/marovane-autoplay.wav" entries=() i
    local frequencies=(262 330 392 523) waits=(0 1 0 0)

    for i in 0 1 2 3; do
        local media="$out/marovane-track-$((i + 1)).wav"
        make_tone "$media" 2 "${frequencies[$i]}"
        echo "track $((i + 1)): $media (${frequencies[$i]} Hz, 2 s, wait after it ${waits[$i]} s)"
        entries+=("$media|${waits[$i]}")
    done

    write_playlist_state "$state" "${entries[@]}"
    with_display "$host" --plugin "$plugin" --editor --state-xml "$state" --wait-ready 30 \
        --rate "$rate" --block "$block" --seconds 12 --midi 15@0 --status-every 5 \
        --out "$wav" --print-state > "$log"

    echo "what the engine reported (seconds of DAW time):"
    awk -v secs="$(awk -v b="$block" -v r="$rate" 'BEGIN { print b / r }')" '
        /^STATUS / {
            for (f = 2; f <= NF; ++f) { split ($f, kv, "="); v[kv[1]] = kv[2] }
            state = (v["playing"] == 1) ? "playing" : (v["ended"] == 1 ? "ended" : "")
            if (state != "" && state != last) {
                if (state == "playing") ++track
                printf "  %6.2f s  track %d %s\n", v["block"] * secs, track, state
                last = state
            }
        }' "$log"
    grep -o 'active="[0-9]*"' "$log" | tail -n 1 | sed 's/^/  current track at the end (0-based): /'
    report_wav "$wav"
}
# ---------------------------------------------------------------------------------------

main "$@"
