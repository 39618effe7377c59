#!/usr/bin/env bash
# Sets the machine up, builds, and converts the bundled sample data/lama.acp in a working
# folder that holds it beside the four cluster tables.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
work=${WORK_DIR:-build/work}
mkdir -p "$work"
cp data/lama.acp "$work"/
for t in Prefix Sanskrit Xtras Suffix; do
  [ -f "data/$t.txt" ] && cp "data/$t.txt" "$work"/
done
(cd "$work" && "$OLDPWD/build/bin/acip2rtf" lama.acp)
echo "Converted: $work/lama.acp.rtf"
# With a display, the desktop program opens in the same folder, where it finds lama.acp.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/bin/drokvar ]; then
  (cd "$work" && "$OLDPWD/build/bin/drokvar")
fi
