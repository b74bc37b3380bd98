#!/usr/bin/env bash
# Makes the application icons from one source image, icons/source.png (1024x1024):
#   icons/32x32.png, icons/128x128.png, icons/128x128@2x.png (256x256) and icons/icon.ico
#   (the Windows icon group: 16, 24, 32, 48, 64 and 256 pixels, 32-bit with alpha).
#   tools/make-icons.sh            regenerate the icons from the committed source
#   tools/make-icons.sh --source   also redraw the source (a violet rounded square with a light "Z")
# Needs ImageMagick. Output is byte-for-byte repeatable: no time stamps, no comments.
set -euo pipefail
cd "$(dirname "$0")/../icons"

if [ "${1:-}" = "--source" ] || [ ! -f source.png ]; then
  # The "Z" is a polygon rather than a glyph so that no font is needed.
  convert -size 1024x1024 gradient:'#a78bfa'-'#6d28d9' \
    \( -size 1024x1024 xc:black -fill white -draw "roundrectangle 64,64 959,959 200,200" \) \
    -alpha off -compose CopyOpacity -composite \
    -fill '#f5f3ff' \
    -draw "polygon 300,280 724,280 724,380 440,640 724,640 724,744 300,744 300,644 584,384 300,384" \
    -depth 8 -strip -define png:exclude-chunks=date,time -define png:color-type=6 source.png
fi

png() {  # <size> <file>
  convert source.png -filter Lanczos -resize "$1x$1" -depth 8 -strip \
    -define png:exclude-chunks=date,time -define png:color-type=6 "$2"
}
png 32 32x32.png
png 128 128x128.png
png 256 128x128@2x.png
convert source.png -filter Lanczos -define icon:auto-resize=256,64,48,32,24,16 -depth 8 -strip icon.ico
