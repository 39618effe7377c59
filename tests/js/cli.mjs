// The command line as the oracle of the JavaScript tests: what acip2rtf writes for an input.

import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const cli = process.env.ACIP_CLI;
export const dataDir = process.env.ACIP_DATA_DIR;
export const corpusDir = process.env.ACIP_CORPUS_DIR;

// The documents and warnings of acip2rtf --unicode --unicode-rtf --warnings for the bytes
// input: { rtf, unicode, 'unicode-rtf' } as Buffers, and warnings as the lines it prints
// without the file's name ("LINE:COLUMN: CLUSTER"), the cluster's bytes as they are in the input
// (the command line shows a byte that is no text as \xNN and a backslash as \\).
export function convertWithCli(input) {
    const folder = mkdtempSync(path.join(tmpdir(), 'acip2rtf-js-'));
    try {
        const file = path.join(folder, 'in.acp');
        writeFileSync(file, input);
        const run = spawnSync(
            cli,
            ['--tables', dataDir, '--unicode', '--unicode-rtf', '--ewts', '--acip', '--warnings', file],
            { stdio: ['ignore', 'ignore', 'pipe'], maxBuffer: 1 << 30 },
        );
        if (run.status !== 0) throw new Error(`${cli} failed: ${run.stderr}`);
        const prefix = Buffer.from(file + ':');
        // The unknown clusters, each at its place; not what the outputs in EWTS and ACIP can't spell.
        const warnings = splitLines(run.stderr)
            .filter((line) => line.subarray(0, prefix.length).equals(prefix))
            .map((line) => unescaped(line.subarray(prefix.length)));
        return {
            outputs: {
                rtf: readFileSync(file + '.rtf'),
                unicode: readFileSync(file + '.txt'),
                'unicode-rtf': readFileSync(file + '.unicode.rtf'),
                ewts: readFileSync(file + '.ewts.txt'),
                acip: readFileSync(file + '.acip.txt'),
            },
            warnings,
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
