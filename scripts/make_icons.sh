#!/bin/bash
# Renders the icon drawn in desktop/zorvane.svg to the PNG sizes the desktop's
# icon theme and the window use (desktop/icons/). Needs librsvg2-bin; the PNGs
# are checked in, so building never does.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p desktop/icons
for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" desktop/zorvane.svg -o "desktop/icons/zorvane-$size.png"
done
