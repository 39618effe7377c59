#!/usr/bin/env bash
# The README's command lines for a large collection ("    find texts ..."), run as they stand
# on a tree of texts with this machine as the only host: each text gets its document, the same
# as a conversion of it alone, and nothing else is written.
# usage: many_files_test.sh README BIN_DIR CORPUS_DIR   (BIN_DIR holds acip2rtf)
set -euo pipefail
readme=$1 bin=$2 corpus=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mapfile -t lines < <(sed -n 's/^    \(find texts .*\)/\1/p' "$readme")
[ "${#lines[@]}" -eq 3 ] || fail "expected 3 command lines in $readme, found ${#lines[@]}"
export PATH="$bin:$PATH"
unset ACIP2RTF_TABLES

# Texts in folders and subfolders, with spaces in names, more of them than the job array has
# tasks; small slices, so that it is quick.
cd "$work"
mkdir -p "texts/vol 1" texts/vol2/part
n=0
for text in "$corpus"/*.acp; do
  for at in 0 45000 90000 135000 180000 225000 270000; do
    n=$((n + 1))
    case $((n % 3)) in
      0) name="texts/vol 1/text $n.acp" ;;
      1) name="texts/vol2/t$n.acp" ;;
      *) name="texts/vol2/part/t $n.acp" ;;
    esac
    dd if="$text" of="$name" bs=4096 count=2 skip="$at" iflag=skip_bytes status=none
  done
done
find texts -name '*.acp' -print0 | while IFS= read -r -d '' text; do
  acip2rtf -o "$text.want" "$text"
done

check() {
  local what=$1 count=0
  while IFS= read -r -d '' text; do
    count=$((count + 1))
    cmp -s "$text.rtf" "$text.want" || fail "$what: $text.rtf differs or is missing"
    rm "$text.rtf"
  done < <(find texts -name '*.acp' -print0)
  [ "$count" -eq "$n" ] || fail "$what: $count texts of $n"
  [ -z "$(find texts -type f ! -name '*.acp' ! -name '*.want')" ] ||
    fail "$what: other files left: $(find texts -type f ! -name '*.acp' ! -name '*.want')"
}

bash -c "${lines[0]}" || fail "one machine: exit $?"
check "one machine"
HOSTS=: bash -c "${lines[1]}" 2>"$work/parallel.err" ||
  fail "GNU parallel: exit $?: $(cat "$work/parallel.err")"
check "GNU parallel"
tasks=$(sed -n 's/.*-v n=\([0-9]*\) .*/\1/p' <<<"${lines[2]}")
for ((task = 0; task < tasks; task++)); do
  SLURM_ARRAY_TASK_ID=$task SLURM_CPUS_PER_TASK=2 bash -c "${lines[2]}" ||
    fail "job array task $task: exit $?"
done
check "job array of $tasks tasks"
echo "many files: $n texts, three ways: ok"
