#!/usr/bin/env bash
# Whole texts of the corpus convert, and LibreOffice opens every document: each PDF has
# pages for the whole text, and every folio marker of the input shows in its text, in order.
# usage: corpus_pdf_test.sh ACIP2RTF CORPUS_DIR TABLE_DIR...  (the first folder with tables)
set -euo pipefail
acip2rtf=$1 corpus=$2
shift 2
tables=
for dir in "$@"; do
  if [ -f "$dir/Prefix.txt" ]; then tables=$dir; break; fi
done
[ -n "$tables" ] || { echo "no cluster tables in: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

docs=()
for input in "$corpus"/*.acp; do
  name=$(basename "$input" .acp)
  "$acip2rtf" --tables "$tables" -o "$work/$name.rtf" "$input"
  docs+=("$work/$name.rtf")
done
(cd "$work" && libreoffice -env:UserInstallation="file://$work/profile" --headless \
  --convert-to pdf "${docs[@]}" >/dev/null 2>&1)

status=0
for input in "$corpus"/*.acp; do
  name=$(basename "$input" .acp)
  pdf="$work/$name.pdf"
  if [ ! -s "$pdf" ]; then
    echo "FAIL $name: LibreOffice made no PDF"; status=1; continue
  fi
  lines=$(wc -l <"$input")
  pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
  # Folio markers are Latin text; each must appear in the document, in the order of the input.
  grep -o '@[0-9]*[AB]' "$input" >"$work/$name.markers.want"
  pdftotext -raw "$pdf" - | grep -o '@[0-9]*[AB]' >"$work/$name.markers.got" || true
  if [ "$pages" -lt $((lines / 60)) ]; then
    echo "FAIL $name: $pages pages for $lines lines"; status=1
  elif ! cmp -s "$work/$name.markers.want" "$work/$name.markers.got"; then
    echo "FAIL $name: folio markers differ"; diff "$work/$name.markers.want" "$work/$name.markers.got" | head -5
    status=1
  else
    echo "ok   $name: $pages pages, $(wc -l <"$work/$name.markers.want") folio markers"
  fi
done
exit $status
