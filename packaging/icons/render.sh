#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (run after editing the SVG and commit
# the PNGs, so that building needs no SVG renderer). Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 128 256; do
    rsvg-convert -w "$size" -h "$size" org.pelmora.Pelmora.svg -o "org.pelmora.Pelmora-$size.png"
done
