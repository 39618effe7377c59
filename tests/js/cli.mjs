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
// without the file's name ("LINE:COLUMN: CLUSTER").
export function convertWithCli(input) {
    const folder = mkdtempSync(path.join(tmpdir(), 'acip2rtf-js-'));
    try {
        const file = path.join(folder, 'in.acp');
        writeFileSync(file, input);
        const run = spawnSync(
            cli,
            ['--tables', dataDir, '--unicode', '--unicode-rtf', '--warnings', file],
            { stdio: ['ignore', 'ignore', 'pipe'], maxBuffer: 1 << 30 },
        );
        if (run.status !== 0) throw new Error(`${cli} failed: ${run.stderr}`);
        const prefix = Buffer.from(file + ':');
        const warnings = splitLines(run.stderr).map((line) => line.subarray(prefix.length));
        return {
            outputs: {
                rtf: readFileSync(file + '.rtf'),
                unicode: readFileSync(file + '.txt'),
                'unicode-rtf': readFileSync(file + '.unicode.rtf'),
            },
            warnings,
        };
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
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
