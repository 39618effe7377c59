#!/usr/bin/env bash
# Builds the whole project and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ (or $BUILD_DIR) and runs every test; any finding fails the run. The WebAssembly
# build is left out: no native code of it runs in its tests but the command line, tested here.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-asan}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DACIP_BUILD_WASM=OFF \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
      -DCMAKE_SHARED_LINKER_FLAGS="$flags" "$@"
cmake --build "$build_dir"

# Leaks inside the system's Qt, fontconfig and graphics libraries are theirs, not ours: they keep
# caches for the life of the process. Leaks from the project's own code are still reported.
suppressions="$PWD/$build_dir/lsan.supp"
cat >"$suppressions" <<'SUPP'
leak:libQt6
leak:libfontconfig
leak:libfreetype
leak:libglib-2.0
leak:libgobject-2.0
leak:libdbus-1
SUPP
export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
