#!/usr/bin/env bash
# Installs the glyph fonts Zhonkar, Zhonmig and ZhonkarPlus where fontconfig finds them, so that
# LibreOffice and other programs show the documents' Tibetan text. Usage: install-fonts.sh [DIR]
# (default: /usr/local/share/fonts/acip2rtf as root, else ~/.local/share/fonts/acip2rtf).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  dest=$1
elif [ "$(id -u)" -eq 0 ]; then
  dest=/usr/local/share/fonts/acip2rtf
else
  dest=${XDG_DATA_HOME:-$HOME/.local/share}/fonts/acip2rtf
fi
mkdir -p "$dest"
install -m 644 data/fonts/Zhonkar.ttf data/fonts/Zhonmig.ttf data/fonts/ZhonkarPlus.ttf \
  data/fonts/OFL.txt "$dest"/
fc-cache -f "$dest"
echo "Installed the glyph fonts in $dest"
