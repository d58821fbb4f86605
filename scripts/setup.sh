#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Marovane2 need,
# then configures and builds the project. Safe to run again.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config ccache ninja-build git
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev libgl-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev
  libgtest-dev googletest
  clang libclang-rt-14-dev
  qtractor
  xvfb xauth x11-utils imagemagick libgl1-mesa-dri mesa-utils fonts-dejavu-core
  ffmpeg sox util-linux procps
  openbox wmctrl xdotool
  libvlc-dev libvlc5 libvlccore9 vlc-plugin-base vlc-plugin-video-output libvlc-bin libsoxr-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update
  $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ "${1:-}" != "--packages-only" ]; then
  "$here/scripts/build.sh"
fi
