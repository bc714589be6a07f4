#!/bin/bash
# Makes the example pictures in Example/ from a real photograph: the coffee cup
# that Debian's python3-skimage package ships (CC0, photograph by Rachel
# Michetti, courtesy of Pikolo Espresso Bar).
#
# shifted.bmp   a colour picture whose red channel lies 5 pixels right of and
#               3 above the green one, and whose blue lies 4 left and 6 below
# red.bmp, green.bmp, blue.bmp
#               the same three channels as separate 8-bit grey pictures, as
#               three plates of an early colour photograph would be
#
# Needs imagemagick; fetches python3-skimage's package file when the package
# is not installed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/Example"
photo=/usr/lib/python3/dist-packages/skimage/data/coffee.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$photo" ]; then
    (cd "$work" && apt-get download python3-skimage >/dev/null && dpkg-deb -x python3-skimage_*.deb unpacked)
    photo=$(find "$work/unpacked" -name coffee.png | head -n 1)
fi

size=560x360
# Each channel is cut from the photograph at its own place: content cut from
# further left shows further right.
cut() { convert "$photo" -crop "$size+$2" +repage -channel "$1" -separate "$work/$1.png"; }
cut R 15+23
cut G 20+20
cut B 24+14

mkdir -p "$out"
convert "$work/R.png" "$work/G.png" "$work/B.png" -combine -type TrueColor "BMP3:$out/shifted.bmp"
for c in R:red G:green B:blue; do
    convert "$work/${c%%:*}.png" -type Grayscale -compress None "BMP3:$out/${c##*:}.bmp"
done
echo "made $(ls "$out"/*.bmp | wc -l) pictures in $out"
