// Speed of the web page in Debian's Chromium, on the text of bench/js_speed.mjs (the corpus texts
// repeated to ACIP_BENCH_MB megabytes, 5 unless set), best of ACIP_BENCH_RUNS (5) runs each:
//   - the package in the page, ACIP to Unicode and to all three documents;
//   - a dropped file: from choosing it to its three documents' links, and the conversion alone
//     as the page reports it;
//   - typing: from a change of the ACIP text to its Unicode shown, for texts of 1 KB and 100 KB.
// Run by hand after the build and scripts/npm-deps.sh: node bench/web_speed.mjs
// (ACIP_WEB_SITE, ACIP_NODE_TOOLS and ACIP_CHROMIUM name other places than build/wasm/web,
// build/node-tools and the chromium on PATH).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { corpusText } from './corpus.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const siteDir = process.env.ACIP_WEB_SITE ?? path.join(root, 'build/wasm/web');
const tools = process.env.ACIP_NODE_TOOLS ?? path.join(root, 'build/node-tools');
const corpus = process.env.ACIP_CORPUS_DIR ?? path.join(root, 'tests/corpus');
const megabytes = Number(process.env.ACIP_BENCH_MB ?? 5);
const runs = Number(process.env.ACIP_BENCH_RUNS ?? 5);
const browserPath =
    process.env.ACIP_CHROMIUM ||
    execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

const { chromium } = await import(path.join(tools, 'node_modules/playwright-core/index.mjs'));
const { serve, CHROMIUM_ARGS } = await import(path.join(root, 'tests/js/serve.mjs'));

const acip = corpusText(corpus, megabytes);
const work = mkdtempSync(path.join(tmpdir(), 'acip2rtf-web-speed-'));
const file = path.join(work, 'text.acp');
writeFileSync(file, acip);

const site = await serve(siteDir);
const browser = await chromium.launch({
    executablePath: browserPath,
    args: CHROMIUM_ARGS,
});
try {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForSelector('html[data-ready="true"]');
    const version = browser.version();
    const line = (what, bytes, seconds) =>
        console.log(
            `${what.padEnd(52)} ${(bytes / seconds / 1e6).toFixed(1).padStart(7)} MB/s  (${(bytes / 1e6).toFixed(2)} MB in ${seconds.toFixed(3)} s)`,
        );
    console.log(`Chromium ${version}; best of ${runs}`);

    // The package itself, on the page's main thread.
    const inPage = await page.evaluate(
        async ({ base64, runs }) => {
            const { convert, toUnicode } = await import('./acip2rtf/index.js');
            const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
            const best = (run) => {
                let seconds = Infinity;
                for (let i = 0; i < runs; ++i) {
                    const start = performance.now();
                    run();
                    seconds = Math.min(seconds, (performance.now() - start) / 1000);
                }
                return seconds;
            };
            return {
                unicode: best(() => toUnicode(bytes)),
                all: best(() => convert(bytes, { to: ['rtf', 'unicode', 'unicode-rtf'] })),
            };
        },
        { base64: acip.toString('base64'), runs },
    );
    line('package in the page, ACIP -> Unicode', acip.length, inPage.unicode);
    line('package in the page, ACIP -> all three documents', acip.length, inPage.all);

    // A file chosen, converted in the worker, until its links are there.
    let whole = Infinity;
    let reported = Infinity;
    for (let i = 0; i < runs; ++i) {
        await page
            .locator('#clear')
            .click({ force: true })
            .catch(() => {});
        const start = Date.now();
        await page.setInputFiles('#file-input', file);
        const row = page.locator('#file-list > li').first();
        await row.locator('.downloads a').first().waitFor();
        whole = Math.min(whole, (Date.now() - start) / 1000);
        const state = await row.locator('.state').textContent();
        reported = Math.min(reported, Number(state.match(/Converted in ([\d.]+) s/)[1]));
        await page.locator('#clear').click();
    }
    line('a file: chosen -> its three documents ready', acip.length, whole);
    line('a file: the conversion in the worker, as shown', acip.length, reported);

    // Typing: a change of the text until its Unicode is shown.
    for (const size of [1000, 100000]) {
        const text = acip.subarray(0, size).toString('latin1');
        let seconds = Infinity;
        for (let i = 0; i < runs * 4; ++i) {
            const taken = await page.evaluate(async (text) => {
                const acip = document.getElementById('acip');
                const unicode = document.getElementById('unicode');
                unicode.textContent = '';
                const shown = new Promise((resolve) =>
                    new MutationObserver((_, observer) => {
                        observer.disconnect();
                        resolve(performance.now());
                    }).observe(unicode, { childList: true, characterData: true, subtree: true }),
                );
                const start = performance.now();
                acip.value = text + ' ';
                acip.dispatchEvent(new Event('input'));
                return ((await shown) - start) / 1000;
            }, text);
            seconds = Math.min(seconds, taken);
        }
        console.log(
            `typing, ${String(size / 1000).padStart(3)} KB of text: its Unicode shown after ${(seconds * 1000).toFixed(1)} ms`,
        );
    }
} finally {
    await browser.close();
    await site.close();
    rmSync(work, { recursive: true, force: true });
}
