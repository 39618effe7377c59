#!/usr/bin/env bash
# Sets the machine up, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/npm-deps.sh "${BUILD_DIR:-build}/node-tools"
# The build makes the WebAssembly build (preset "wasm") in its wasm/ folder too.
BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh -DACIP_WARNINGS_AS_ERRORS=ON
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
