#!/usr/bin/env bash
# Installs the npm packages that the build and the tests use into a folder of the build tree,
# never globally, when any is missing or of another version: the zip writer of the web page
# (fflate), the driver of Debian's chromium for the page's test (playwright-core) and the peer
# converter that the speed benchmark compares with (jsewts).
# Usage: npm-deps.sh [DIR]   (default: build/node-tools; CMake's ACIP_NODE_TOOLS names it)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-build/node-tools}")
packages=(fflate@0.8.2 playwright-core@1.66.1 jsewts@1.0.4)

missing=()
for spec in "${packages[@]}"; do
  name=${spec%@*}
  installed=$(node -e 'try { process.stdout.write(require(process.argv[1]).version) } catch {}' \
    "$dir/node_modules/$name/package.json")
  [ "$name@$installed" = "$spec" ] || missing+=("$spec")
done
if ((${#missing[@]})); then
  echo "Installing into $dir: ${missing[*]}"
  mkdir -p "$dir"
  # The folder's own package.json names them all, so that installing one keeps the others.
  {
    echo '{ "private": true, "dependencies": {'
    for i in "${!packages[@]}"; do
      spec=${packages[$i]}
      sep=","; [ "$i" -eq $((${#packages[@]} - 1)) ] && sep=""
      echo "  \"${spec%@*}\": \"${spec##*@}\"$sep"
    done
    echo '} }'
  } >"$dir/package.json"
  npm install --prefix "$dir" --no-package-lock --no-audit --no-fund --loglevel=error
fi
