#!/usr/bin/env bash
# Plays a video through MarovaneHost with the vlc form's plug-in and shows where its
# picture lands: a screenshot of the display while it plays (<out>/vlc-video.png), and
# the colour at the centre of the engine's window. Needs a display (run.sh starts one).
#   scripts/vlc-video.sh HOST PLUGIN OUT_DIR
set -euo pipefail
host="$1" plugin="$2" out="$3"
clip="$out/vlc-video.mp4" state="$out/vlc-video-state.xml" log="$out/host-vlc-video.log"
shot="$out/vlc-video.png"

# Six seconds: one colour per second (red, green, blue, yellow, magenta, cyan) over a 660 Hz tone.
inputs=() links="" i=0
for c in ff0000 00ff00 0000ff ffff00 ff00ff 00ffff; do
    inputs+=(-f lavfi -i "color=c=0x$c:s=320x240:r=25:d=1")
    links+="[$i:v]"
    i=$((i + 1))
done
ffmpeg -nostdin -v error -y "${inputs[@]}" -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=6" \
    -filter_complex "${links}concat=n=6:v=1:a=0[v]" -map "[v]" -map 6:a \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -c:a aac -ac 2 "$clip"
echo "video: $clip (6 s, a new colour each second: red green blue yellow magenta cyan; 660 Hz tone)"

printf '<?xml version="1.0" encoding="UTF-8"?>\n<LumerockState active="0">\n  <Playlist>\n    <Item path="%s" title="vlc-video" vol="1.0" pitch="0" speed="1.0" delay="0" xfade="0"/>\n  </Playlist>\n</LumerockState>\n' \
    "$clip" > "$state"

"$host" --plugin "$plugin" --state-xml "$state" --wait-ready 30 --rate 48000 --block 512 --seconds 4 \
    --midi 15@0 --status-every 25 --out "$out/vlc-video-output.wav" --print-session > "$log" 2>&1 &
pid=$!

# Once the host reports playing, wait into the third second (blue) and take the picture.
for _ in $(seq 1 300); do
    grep -q '^STATUS .*block=[0-9]* .*playing=1' "$log" 2>/dev/null && break
    sleep 0.1
done
sleep 2.3
/usr/bin/import -window root "$shot"
# The window tree line: 0x400011 "Marovane2 Video Output": ("MarovaneEngine" ...)  640x360+0+0  +640+360
geometry="$(xwininfo -root -tree 2>/dev/null | grep '"Marovane2 Video Output":' | grep -v ' 1x1+' | head -n 1 \
    | awk '{ split($(NF-1), s, "[x+]"); split($NF, o, "+"); print o[2], o[3], s[1], s[2] }' || true)"
wait "$pid"

grep -E '^(READY|STATUS|WROTE)' "$log" | sed 's/^/  /'
read -r x y w h <<< "$geometry" || true
if [ -n "${w:-}" ]; then
    centre="$(/usr/bin/convert "$shot" -format "%[pixel:p{$((x + w / 2)),$((y + h / 2))}]" info:)"
    echo "engine window at ${w}x${h}+${x}+${y}; colour at its centre: $centre (the clip shows blue in its third second)"
else
    echo "no engine window found"
fi
echo "screenshot: $shot"
