#!/usr/bin/env bash
# Draws the start screen's logo, logo.png beside this script: 504 x 360 pixels, 24 bits a pixel (RGB,
# no alpha), with ImageMagick and the Liberation fonts. The picture is kept in the repository, so
# the build does not depend on either; run this again only to change it.
set -euo pipefail
cd "$(dirname "$0")"

# The signal waves: an arc around the red dot at 104,150 (radius, first and last angle in degrees),
# drawn as short lines so that nothing closes it.
arc() {
  awk -v r="$1" -v a="$2" -v b="$3" 'BEGIN {
    pi = 3.14159265
    for (t = a; t < b; t += 2)
      printf "line %.1f,%.1f %.1f,%.1f ", 104 + r * cos(t * pi / 180), 150 + r * sin(t * pi / 180),
             104 + r * cos((t + 2) * pi / 180), 150 + r * sin((t + 2) * pi / 180)
  }'
}

convert -size 504x360 gradient:'#16325c'-'#0a1a33' \
  -fill none -stroke '#8da9c4' -strokewidth 2 -draw 'roundrectangle 10,10 493,349 18,18' \
  -stroke none -fill '#e63946' -draw 'circle 104,150 104,126' \
  -fill none -stroke '#f1f5f9' -strokewidth 7 \
  -draw "$(arc 50 -50 50)" -draw "$(arc 50 130 230)" -draw "$(arc 74 -50 50)" -draw "$(arc 74 130 230)" \
  -stroke none -fill '#f1f5f9' -font Liberation-Sans-Bold -pointsize 54 -annotate +196+170 'KORVANE' \
  -fill '#8da9c4' -font Liberation-Sans -pointsize 18 -annotate +198+200 'Alarm monitoring central station' \
  -fill '#e63946' -draw 'rectangle 198,216 470,219' \
  -fill '#8da9c4' -font Liberation-Sans-Italic -pointsize 16 -annotate +198+318 'Starting, please wait...' \
  -type TrueColor -depth 8 PNG24:logo.png
