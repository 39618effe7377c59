// The benchmarks' input: the corpus texts whole, in order, repeated until they hold at least
// megabytes million bytes.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

export function corpusText(corpus, megabytes) {
    const texts = readdirSync(corpus)
        .filter((name) => name.endsWith('.acp'))
        .sort()
        .map((name) => readFileSync(path.join(corpus, name)));
    const parts = [];
    for (let size = 0; size < megabytes * 1e6; size += texts[parts.length % texts.length].length)
        parts.push(texts[parts.length % texts.length]);
    return Buffer.concat(parts);
}
