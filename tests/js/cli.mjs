// The command line as the oracle of the JavaScript tests: what acip2rtf writes for an input.

import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const cli = process.env.ACIP_CLI;
export const dataDir = process.env.ACIP_DATA_DIR;
export const corpusDir = process.env.ACIP_CORPUS_DIR;

// The outputs and warnings of acip2rtf --from FROM --unicode --unicode-rtf --ewts --acip
// --warnings for the bytes input: { rtf, unicode, 'unicode-rtf', ewts, acip } as Buffers;
// warnings, the unknown clusters, as the lines it prints without the file's name ("LINE:COLUMN:
// CLUSTER", "LINE: CLUSTER" for another form than ACIP), the cluster's bytes as they are in the
// input (the command line shows a byte that is no text as \xNN and a backslash as \\); and
// formWarnings, what reading the form found wrong, as the strings after the file's name
// (":LINE:COLUMN: WHAT", or ": WHAT" of no place); and outputWarnings, what an output could not
// write as it stands, as { output, message }.
export function convertWithCli(input, from = 'acip') {
    const folder = mkdtempSync(path.join(tmpdir(), 'acip2rtf-js-'));
    try {
        const file = path.join(folder, 'in.acp');
        writeFileSync(file, input);
        const run = spawnSync(
            cli,
            [
                '--tables',
                dataDir,
                '--from',
                from,
                '--unicode',
                '--unicode-rtf',
                '--ewts',
                '--acip',
                '--warnings',
                file,
            ],
            { stdio: ['ignore', 'ignore', 'pipe'], maxBuffer: 1 << 30 },
        );
        if (run.status !== 0) throw new Error(`${cli} failed: ${run.stderr}`);
        const prefix = Buffer.from(file + ':');
        // The unknown clusters, each at its place; not what the outputs in EWTS and ACIP can't spell.
        const lines = splitLines(run.stderr);
        const warnings = lines
            .filter((line) => line.subarray(0, prefix.length).equals(prefix))
            .map((line) => unescaped(line.subarray(prefix.length)));
        const warned = Buffer.from(`acip2rtf: warning: ${file}`);
        const told = lines
            .filter((line) => line.subarray(0, warned.length).equals(warned))
            .map((line) => line.subarray(warned.length).toString());
        // What an output can't write as it stands is told as " (--NAME): WHAT".
        const formWarnings = told.filter((rest) => !rest.startsWith(' (--'));
        const outputWarnings = told
            .map((rest) => rest.match(/^ \(--([a-z-]+)\): (.*)$/))
            .filter(Boolean)
            .map(([, output, message]) => ({ output, message }));
        return {
            outputs: {
                rtf: readFileSync(file + '.rtf'),
                unicode: readFileSync(file + '.txt'),
                'unicode-rtf': readFileSync(file + '.unicode.rtf'),
                ewts: readFileSync(file + '.ewts.txt'),
                acip: readFileSync(file + '.acip.txt'),
            },
            warnings,
            formWarnings,
            outputWarnings,
        };
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

function unescaped(bytes) {
    const out = [];
    for (let i = 0; i < bytes.length; ++i) {
        if (bytes[i] === 0x5c && bytes[i + 1] === 0x5c) {
            out.push(0x5c);
            ++i;
        } else if (bytes[i] === 0x5c && bytes[i + 1] === 0x78) {
            out.push(parseInt(String.fromCharCode(bytes[i + 2], bytes[i + 3]), 16));
            i += 3;
        } else {
            out.push(bytes[i]);
        }
    }
    return Buffer.from(out);
}

function splitLines(bytes) {
    const lines = [];
    for (let start = 0; start < bytes.length;) {
        const end = bytes.indexOf(10, start);
        lines.push(bytes.subarray(start, end));
        start = end + 1;
    }
    return lines;
}
