// Speed of the npm package in Node beside the peer jsewts, in one run on the same text: the
// corpus texts of tests/corpus repeated to ACIP_BENCH_MB megabytes (5 unless set) of ACIP,
// converted to Unicode by the package; the same text's EWTS (the package's Unicode written as
// EWTS by jsewts) converted to Unicode by jsewts. The two take turns, ACIP_BENCH_RUNS times (5
// unless set), and the best of each is printed as MB/s of its input (10^6 bytes a second, wall
// time); then the package's other outputs. Run by hand after the build and scripts/npm-deps.sh:
//
//     node bench/js_speed.mjs
//
// ACIP_NPM_PACKAGE and ACIP_NODE_TOOLS name other build folders than build/wasm/npm/acip2rtf and
// build/node-tools.

import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { corpusText } from './corpus.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const packageDir = process.env.ACIP_NPM_PACKAGE ?? path.join(root, 'build/wasm/npm/acip2rtf');
const tools = process.env.ACIP_NODE_TOOLS ?? path.join(root, 'build/node-tools');
const corpus = process.env.ACIP_CORPUS_DIR ?? path.join(root, 'tests/corpus');
const megabytes = Number(process.env.ACIP_BENCH_MB ?? 5);
const runs = Number(process.env.ACIP_BENCH_RUNS ?? 5);

const { convert, toUnicode } = await import(path.join(packageDir, 'index.js'));
const { fromWylie, toWylie } = createRequire(path.join(tools, 'node_modules/'))('jsewts');

const acip = corpusText(corpus, megabytes);
const acipText = acip.toString('latin1');
const unicode = toUnicode(acip).output;
const ewts = toWylie(unicode);

function time(run) {
    const start = performance.now();
    run();
    return (performance.now() - start) / 1000;
}

const best = { package: Infinity, packageString: Infinity, jsewts: Infinity };
for (let i = 0; i < runs; ++i) {
    best.package = Math.min(
        best.package,
        time(() => toUnicode(acip)),
    );
    best.packageString = Math.min(
        best.packageString,
        time(() => toUnicode(acipText)),
    );
    best.jsewts = Math.min(
        best.jsewts,
        time(() => fromWylie(ewts)),
    );
}

const line = (what, bytes, seconds) =>
    console.log(
        `${what.padEnd(44)} ${(bytes / seconds / 1e6).toFixed(1).padStart(7)} MB/s  ` +
            `(${(bytes / 1e6).toFixed(2)} MB in ${seconds.toFixed(3)} s)`,
    );
console.log(`Node ${process.version}; best of ${runs}`);
line('acip2rtf toUnicode, ACIP bytes -> Unicode', acip.length, best.package);
line('acip2rtf toUnicode, ACIP string -> Unicode', acip.length, best.packageString);
line('jsewts fromWylie, EWTS string -> Unicode', ewts.length, best.jsewts);
console.log(
    `acip2rtf is ${(best.jsewts / best.package).toFixed(1)} times as fast as jsewts on the same ` +
        `text (${(best.jsewts / best.packageString).toFixed(1)} times from a string)`,
);
for (const to of [['rtf'], ['unicode-rtf'], ['rtf', 'unicode', 'unicode-rtf']]) {
    let seconds = Infinity;
    for (let i = 0; i < runs; ++i)
        seconds = Math.min(
            seconds,
            time(() => convert(acip, { to })),
        );
    line(`acip2rtf convert to ${to.join(', ')}`, acip.length, seconds);
}
