#!/usr/bin/env bash
# EWTS to Unicode and Unicode to EWTS beside the peer jsewts in Node, on the same 5 MB of corpus
# text (the corpus texts whole, in order, until 5 MB), one core each: jsewts' best of three runs
# (whole text and line by line) against translit_bench's median of three.
#
# Usage: bench/translit_speed.sh BUILD_DIR   (a Release build: translit_bench, translit_tool)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: translit_speed.sh BUILD_DIR}" && pwd)
work="$build/translit-speed"
mkdir -p "$work"
[ -f "$work/node_modules/jsewts/package.json" ] ||
  npm install --no-save --no-audit --no-fund --prefix "$work" jsewts@1.0.4 >/dev/null
/usr/bin/python3 - "$src/tests/corpus" "$work/text.txt" <<'PY'
import glob, os, sys
files = sorted(glob.glob(os.path.join(sys.argv[1], "kangyur-*.txt")))
text, i = b"", 0
while len(text) < 5_000_000:
    with open(files[i % len(files)], "rb") as f:
        text += f.read()
    i += 1
with open(sys.argv[2], "wb") as f:
    f.write(text)
PY
"$build/bin/translit_tool" unicode-to-ewts "$work/text.txt" > "$work/text.ewts"
peer=$(taskset -c 0 node "$src/bench/jsewts_speed.js" "$work" "$work/text.txt" "$work/text.ewts")
ours=$(ACIP_TRANSLIT_TEXT="$work/text.txt" taskset -c 0 "$build/bin/translit_bench" \
         --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
         --benchmark_format=json 2>/dev/null)
/usr/bin/python3 - "$peer" "$ours" <<'PY'
import json, sys
peer = json.loads(sys.argv[1])
ours = {b["run_name"]: b["MB/s"] for b in json.loads(sys.argv[2])["benchmarks"]
        if b.get("aggregate_name") == "median"}
def rate(name):
    return next(v for k, v in ours.items() if k.startswith(name))
for ours_name, peer_name in (("EwtsToUnicode", "fromWylie"), ("UnicodeToEwts", "toWylie")):
    best = max(peer[peer_name]["whole_MBps"], peer[peer_name]["lines_MBps"])
    mine = rate(ours_name)
    print("%-14s %8.1f MB/s   jsewts %-9s %6.2f MB/s   %6.0f times" % (ours_name, mine, peer_name, best, mine / best))
print("%-14s %8.1f MB/s" % ("UnicodeToAcip", rate("UnicodeToAcip")))
PY
