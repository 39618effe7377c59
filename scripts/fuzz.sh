#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $BUILD_DIR) and runs each for a
# bounded time: FUZZ_SECONDS (60 unless set) per target. The seed corpus is the edge cases of
# fuzz/seeds/ and slices of the corpus texts (longer ones for the target that reads files); what a run learns stays in the build folder
# for the next. Prints each target's number of executions; fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
texts=${ACIP_CORPUS_DIR:-$PWD/tests/corpus}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DACIP_BUILD_FUZZ=ON -DACIP_BUILD_TESTS=OFF -DACIP_BUILD_DESKTOP=OFF -DACIP_WARNINGS_AS_ERRORS=ON
targets=(convert_fuzzer_small translit_fuzzer input_text_fuzzer)
if [ -f data/Prefix.txt ] && [ -f data/Sanskrit.txt ] && [ -f data/Xtras.txt ] && [ -f data/Suffix.txt ]; then
  targets+=(convert_fuzzer_shipped outputs_fuzzer)
else
  echo "fuzz: the shipped tables are not all in data/; only the small tables are fuzzed"
fi
cmake --build "$build_dir" --target "${targets[@]}"

# Seeds: the edge cases, and 2 KB slices from the start, middle and end of every corpus text.
seeds="$build_dir/fuzz-seeds"
rm -rf "$seeds" && mkdir -p "$seeds"
cp fuzz/seeds/* "$seeds"/
for text in "$texts"/*.acp; do
  [ -f "$text" ] || continue
  size=$(stat -c %s "$text")
  for at in 0 $((size / 2)) $((size > 2048 ? size - 2048 : 0)); do
    dd if="$text" of="$seeds/$(basename "$text" .acp)-$at" bs=2048 count=1 skip="$at" \
       iflag=skip_bytes status=none
  done
done

# Seeds longer than the file stream's 64 KiB buffer, for the target that reads through files:
# the first 100 KB of every corpus text.
long_seeds="$build_dir/fuzz-seeds-long"
rm -rf "$long_seeds" && mkdir -p "$long_seeds"
for text in "$texts"/*.acp; do
  [ -f "$text" ] || continue
  head -c 100000 "$text" >"$long_seeds/$(basename "$text" .acp)-long"
done

# Unicode seeds for the transliteration target: 2 KB slices of the corpus's Unicode texts.
unicode_seeds="$build_dir/fuzz-seeds-unicode"
rm -rf "$unicode_seeds" && mkdir -p "$unicode_seeds"
for text in "$texts"/*.txt; do
  [ -f "$text" ] || continue
  size=$(stat -c %s "$text")
  for at in 0 $((size / 2)); do
    dd if="$text" of="$unicode_seeds/$(basename "$text" .txt)-$at" bs=2048 count=1 skip="$at" \
       iflag=skip_bytes status=none
  done
done

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for target in "${targets[@]}"; do
  corpus="$build_dir/fuzz-corpus/$target"
  mkdir -p "$corpus"
  log="$build_dir/$target.log"
  # Inputs may grow past the 64 KiB read buffer where the target reads through files.
  max_len=8192 inputs=(fuzz-seeds)
  if [ "$target" = outputs_fuzzer ]; then max_len=140000 inputs+=(fuzz-seeds-long); fi
  if [ "$target" = translit_fuzzer ]; then inputs+=(fuzz-seeds-unicode); fi
  if (cd "$build_dir" && "./bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 "fuzz-corpus/$target" "${inputs[@]}") >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} executions in ${seconds} s without a finding"
  else
    echo "fuzz: $target found a fault; its log:" >&2
    tail -n 60 "$log" >&2
    status=1
  fi
done
exit $status
