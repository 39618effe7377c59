#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev xvfb xauth x11-utils
  libreoffice-writer-nogui poppler-utils
  fonts-noto-core python3-fonttools python3-gi gir1.2-harfbuzz-0.0 libharfbuzz-gobject0
  libharfbuzz-dev libfreetype-dev
  fontconfig python3
  libssl-dev clang libclang-rt-dev strace
  dpkg-dev file man-db lintian desktop-file-utils shared-mime-info
  python3-dev python3-pybind11 python3-pytest parallel openssh-server rsync
  python3-venv python3-setuptools python3-wheel python3-pip python3-mypy bash-completion zsh
  zlib1g-dev libxxhash-dev
  emscripten node-acorn node-typescript chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Node.js and npm, for the transliteration check that installs the npm package jsewts as its
# oracle; a machine that has them from elsewhere keeps those.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Installing: nodejs npm"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends nodejs npm
fi
