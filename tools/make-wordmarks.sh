#!/usr/bin/env bash
# Draws the two header wordmarks (gold on transparent) into resources/.
# The PNGs are committed; run this only to redraw them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
convert=/usr/bin/convert
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

"$convert" -size 562x244 xc:none -font "$font" -fill '#d4af37' -gravity center \
    -pointsize 120 -annotate +0+0 'Keldrith' \
    -define png:color-type=6 "$here/resources/logo.png"

"$convert" -size 634x109 xc:none -font "$font" -fill '#d4af37' -gravity center \
    -pointsize 92 -annotate +0+0 'Marovane2' \
    -define png:color-type=6 "$here/resources/marovane2.png"
