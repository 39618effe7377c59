// The peer jsewts as an oracle for the corpus check: writes, for each line of a UTF-8 file, the
// line converted by jsewts, one line for each. Never part of the product.
//
// Usage: node jsewts_oracle.js MODULE_DIR to-wylie|from-wylie FILE

const path = require('path');
const fs = require('fs');
const [moduleDir, mode, file] = process.argv.slice(2);
const jsewts = require(path.join(moduleDir, 'node_modules', 'jsewts'));
const convert = mode === 'to-wylie' ? jsewts.toWylie : jsewts.fromWylie;
const lines = fs.readFileSync(file, 'utf8').split('\n');
if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
process.stdout.write(lines.map((line) => convert(line)).join('\n') + '\n');
