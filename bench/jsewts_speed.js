// The peer jsewts in Node on the same text as translit_bench: EWTS to Unicode (fromWylie) and
// Unicode to EWTS (toWylie), the whole text in one call and line by line, best of three runs
// each; prints MB/s (10^6 bytes of input a second) as JSON. Run by bench/translit_speed.sh.
//
// Usage: node jsewts_speed.js MODULE_DIR UNICODE_TEXT EWTS_TEXT

const path = require('path');
const fs = require('fs');
const [moduleDir, unicodePath, ewtsPath] = process.argv.slice(2);
const jsewts = require(path.join(moduleDir, 'node_modules', 'jsewts'));

function best(fn, input) {
  let seconds = Infinity;
  for (let run = 0; run < 3; ++run) {
    const start = process.hrtime.bigint();
    fn(input);
    seconds = Math.min(seconds, Number(process.hrtime.bigint() - start) / 1e9);
  }
  return seconds;
}

const unicode = fs.readFileSync(unicodePath, 'utf8');
const ewts = fs.readFileSync(ewtsPath, 'utf8');
const result = {};
for (const [name, fn, text] of [['toWylie', jsewts.toWylie, unicode], ['fromWylie', jsewts.fromWylie, ewts]]) {
  const bytes = Buffer.byteLength(text);
  const lines = text.split('\n');
  const whole = best((t) => fn(t), text);
  const byLine = best((ls) => { for (const l of ls) fn(l); }, lines);
  result[name] = { input_MB: bytes / 1e6, whole_MBps: bytes / 1e6 / whole, lines_MBps: bytes / 1e6 / byLine };
}
console.log(JSON.stringify(result));
