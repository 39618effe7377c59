// The web page in Debian's Chromium, driven by playwright-core, served on a loopback port as any
// static server serves it: typing, dropped and chosen files, their documents and zip set beside
// the command line's bytes, bad input, keyboard use and the high-contrast look. It also takes the
// screenshot that the README shows (written to ACIP_WEB_SCREENSHOT when set).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertWithCli, corpusDir } from './cli.mjs';
import { CHROMIUM_ARGS, serve } from './serve.mjs';

const tools = path.join(process.env.ACIP_NODE_TOOLS, 'node_modules');
const { chromium } = await import(path.join(tools, 'playwright-core', 'index.mjs'));
const { unzipSync } = await import(path.join(tools, 'fflate', 'esm', 'index.mjs'));

// Chromium as the user has it: a setting, else the first on PATH.
const browserPath =
    process.env.ACIP_CHROMIUM ||
    execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

let site;
let browser;
let page;
let work;
const problems = []; // what the page reported as an error on its console
const elsewhere = []; // addresses that the page asked for other than its own

before(async () => {
    work = mkdtempSync(path.join(tmpdir(), 'acip2rtf-page-'));
    site = await serve(process.env.ACIP_WEB_SITE);
    // The machine's network is closed: Chromium's own connections are turned off.
    browser = await chromium.launch({
        executablePath: browserPath,
        args: CHROMIUM_ARGS,
    });
    page = await browser.newPage({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
    page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('request', (request) => {
        const url = request.url();
        if (!url.startsWith(site.url) && !/^(data|blob):/.test(url)) elsewhere.push(url);
    });
    await page.goto(site.url);
    await page.waitForSelector('html[data-ready="true"]');
});

after(async () => {
    await browser?.close();
    await site?.close();
    rmSync(work, { recursive: true, force: true });
});

// A file in the work folder with these bytes (or of this size, sparse): its path.
function file(name, bytes, size) {
    const where = path.join(work, name);
    writeFileSync(where, bytes ?? '');
    if (size !== undefined) truncateSync(where, size);
    return where;
}

// The row of the file named name, once its conversion has ended one way or the other.
async function settledRow(name) {
    const row = page
        .locator('#file-list > li', { has: page.locator('.name', { hasText: name }) })
        .last();
    await row
        .locator('.state')
        .filter({ hasNotText: /^Waiting|^Converting/ })
        .waitFor();
    return row;
}

async function download(link) {
    const [saved] = await Promise.all([page.waitForEvent('download'), link.click()]);
    return { name: saved.suggestedFilename(), bytes: readFileSync(await saved.path()) };
}

// Every document of a row, by the name it is saved as.
async function downloads(row) {
    const links = row.locator('.downloads a');
    assert.equal(await links.count(), 5);
    const documents = {};
    for (let i = 0; i < 5; ++i) {
        const { name: saved, bytes: got } = await download(links.nth(i));
        documents[saved] = got;
    }
    return documents;
}

// The documents of the file named name are those of the command line, expected.
function assertAsCli(documents, name, expected) {
    const suffixes = {
        rtf: '.rtf',
        unicode: '.txt',
        'unicode-rtf': '.unicode.rtf',
        ewts: '.ewts.txt',
        acip: '.acip.txt',
    };
    assert.deepEqual(
        Object.keys(documents).sort(),
        Object.values(suffixes)
            .map((suffix) => name + suffix)
            .sort(),
    );
    for (const [output, suffix] of Object.entries(suffixes))
        assert.ok(documents[name + suffix].equals(expected[output]), output);
}

async function unicodeShown() {
    return page.locator('#unicode').textContent();
}

describe('typing', () => {
    test('ACIP typed is shown in Unicode as the command line writes it', async () => {
        const text =
            "BKRA SHIS BDE LEGS, SANGS RGYAS DANG BYANG CHUB SEMS DPA' THAMS CAD LA PHYAG 'TSAL LO,";
        await page.locator('#acip').fill('');
        await page.locator('#acip').pressSequentially(text);
        const expected = convertWithCli(Buffer.from(text)).outputs.unicode.toString();
        await page.waitForFunction(
            (want) => document.getElementById('unicode').textContent === want,
            expected,
        );
        assert.equal(await page.locator('#typing-warnings li').count(), 0);
    });

    test('an unknown cluster is listed with its place, and a click selects it', async () => {
        await page.locator('#acip').fill('KA KHA\nGA XQZ NGA');
        const button = page.locator('#typing-warnings button');
        await button.waitFor();
        assert.equal(await button.textContent(), 'Line 2, column 4: XQZ');
        await button.click();
        const selected = await page.evaluate(() => {
            const area = document.getElementById('acip');
            return [
                document.activeElement === area,
                area.value.slice(area.selectionStart, area.selectionEnd),
            ];
        });
        assert.deepEqual(selected, [true, 'XQZ']);
    });

    test('a character that ACIP has not is named with its place', async () => {
        await page.locator('#acip').fill('KA\nGA ཀ');
        await page.waitForFunction(() =>
            document.getElementById('typing-status').textContent.includes('U+0F40'),
        );
        const status = await page.locator('#typing-status').textContent();
        assert.match(status, /^line 2, column 4: "ཀ" \(U\+0F40\) is not a character of ACIP text/);
        assert.equal(await unicodeShown(), '');
    });
});

describe('EWTS and Unicode', () => {
    test('EWTS typed is shown in Unicode, and what is not EWTS is listed and selected', async () => {
        await page.locator('#typing-form').selectOption('ewts');
        assert.equal(await page.locator('#typed-label').textContent(), 'EWTS text');
        const text = 'bkra shis bde legs/ sangs rgyas';
        await page.locator('#acip').fill(text);
        const expected = convertWithCli(Buffer.from(text), 'ewts').outputs.unicode.toString();
        await page.waitForFunction(
            (want) => document.getElementById('unicode').textContent === want,
            expected,
        );
        await page.locator('#acip').fill('ཀ་ ka\nkxa');
        const button = page.locator('#typing-warnings button').first();
        await button.waitFor();
        const said = convertWithCli(Buffer.from('ཀ་ ka\nkxa'), 'ewts').formWarnings;
        const texts = await page.locator('#typing-warnings li').allTextContents();
        assert.deepEqual(
            texts,
            said.map((w) => {
                const placed = w.match(/^:(\d+):(\d+): (.*)$/);
                return placed ? `Line ${placed[1]}, column ${placed[2]}: ${placed[3]}` : w.slice(2);
            }),
        );
        // The last is the x of line 2; the first the Tibetan letter, a character of its own.
        await page.locator('#typing-warnings button').last().click();
        await page.locator('#typing-warnings button').first().click();
        const selected = await page.evaluate(() => {
            const area = document.getElementById('acip');
            return area.value.slice(area.selectionStart, area.selectionEnd);
        });
        assert.equal(selected, 'ཀ');
        await page.locator('#typing-form').selectOption('acip');
    });

    test('a file of Unicode or EWTS gives the command line’s documents of it', async () => {
        const corpus = readFileSync(path.join(corpusDir, 'kangyur-sample-2.acp'));
        const forms = convertWithCli(corpus).outputs;
        for (const [from, text] of [
            ['unicode', forms.unicode],
            ['ewts', forms.ewts],
        ]) {
            await page.locator('#file-form').selectOption(from);
            const name = `sample-2.${from}`;
            await page.setInputFiles('#file-input', file(name, text));
            const row = await settledRow(name);
            assert.match(await row.locator('.state').textContent(), /Every cluster is known\.$/);
            assertAsCli(await downloads(row), name, convertWithCli(text, from).outputs);
        }
        await page.locator('#file-form').selectOption('acip');
        await page.locator('#clear').click();
    });

    test('a warning of a Unicode file is shown where it stands', async () => {
        await page.locator('#file-form').selectOption('unicode');
        const name = 'cyrillic.txt';
        await page.setInputFiles('#file-input', file(name, 'ཀ་ཁ་\nག་Ж་ང་\n'));
        const row = await settledRow(name);
        await row.locator('details summary').click();
        await row.locator('details button').first().click();
        await page.waitForFunction(() =>
            document.getElementById('where-title').textContent.startsWith('cyrillic'),
        );
        assert.match(
            await page.locator('#where-title').textContent(),
            /^cyrillic\.txt, line 2, column 7: a character that is neither Tibetan nor Latin$/,
        );
        assert.equal(await page.locator('#where-text mark').textContent(), 'Ж');
        await page.locator('#file-form').selectOption('acip');
        await page.locator('#clear').click();
    });
});

describe('files', () => {
    test('a dropped corpus file gives the command line’s documents, alone and in the zip', async () => {
        const name = 'kangyur-sample-3.acp';
        const bytes = readFileSync(path.join(corpusDir, name));
        const dataTransfer = await page.evaluateHandle(
            ({ name, base64 }) => {
                const transfer = new DataTransfer();
                const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
                transfer.items.add(new File([bytes], name));
                return transfer;
            },
            { name, base64: bytes.toString('base64') },
        );
        await page.dispatchEvent('#drop-zone', 'drop', { dataTransfer });
        const row = await settledRow(name);
        assert.match(
            await row.locator('.state').textContent(),
            /^Converted in .* Every cluster is known\.$/,
        );

        const expected = convertWithCli(bytes).outputs;
        const documents = await downloads(row);
        assertAsCli(documents, name, expected);

        const zip = await download(page.locator('#zip'));
        assert.equal(zip.name, 'acip2rtf-documents.zip');
        const entries = unzipSync(zip.bytes);
        for (const [entry, bytes] of Object.entries(documents))
            assert.ok(Buffer.from(entries[entry]).equals(bytes), `${entry} in the zip`);
    });

    test('an unknown cluster in a file is shown where it stands, as text', async () => {
        const name = '<img src=x onerror="window.injected=1">.acp';
        const text = 'KA KHA\r\nGA NGA\r\nCA <script>window.injected=2</script> CHA\r\nJA NYA\r\n';
        await page.setInputFiles('#file-input', file(name, text));
        const row = await settledRow(name);
        await row.locator('details summary').click();
        const buttons = row.locator('details button');
        assert.ok((await buttons.count()) >= 1);
        const [, column, cluster] = (await buttons.first().textContent()).match(
            /^Line 3, column (\d+): (.+)$/,
        );
        await buttons.first().press('Enter');
        const title = page.locator('#where-title');
        await title.waitFor();
        assert.equal(await title.textContent(), `${name}, line 3, column ${column}: ${cluster}`);
        const lines = (await page.locator('#where-text').textContent()).split('\n');
        assert.deepEqual(lines.slice(0, 5), [
            '     1  KA KHA',
            '     2  GA NGA',
            '     3  CA <script>window.injected=2</script> CHA',
            '     4  JA NYA',
            '     5  ',
        ]);
        const mark = page.locator('#where-text mark');
        assert.equal(await mark.textContent(), cluster);
        // The mark stands where the warning says, in its line.
        const before = await mark.evaluate((node) => node.previousSibling.textContent);
        assert.equal(before.length + 1, Number(column));
        assert.equal(await page.evaluate(() => window.injected), undefined);
        assert.equal(
            await page.locator('#file-list img, #file-list script, #where script').count(),
            0,
        );
    });

    test('bad files are named with the reason, and the others convert', async () => {
        const files = [
            file('big.acp', '', 200 * 1000 * 1000),
            file('empty.acp', ''),
            file(
                'picture.acp',
                Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]),
            ),
            file('latin.acp', Buffer.from('KA [caf\xe9] GA\n', 'latin1')),
            file('utf8.acp', 'KA [café] GA\n'),
        ];
        await page.setInputFiles('#file-input', files);
        const says = {
            'big.acp':
                /^big\.acp is 190\.7 MiB, more than the 64\.0 MiB that this page converts at once; the acip2rtf program converts files of any size\.$/,
            'empty.acp': /^empty\.acp is empty: there is nothing to convert\.$/,
            'picture.acp':
                /^picture\.acp: the input holds a NUL byte at line 3, column 1 \(offset 8\): it is binary data or UTF-16 text, not ACIP text$/,
        };
        for (const [name, message] of Object.entries(says)) {
            const row = await settledRow(name);
            assert.match(await row.locator('.state').textContent(), message);
            assert.equal(await row.locator('.downloads a').count(), 0, name);
        }
        const latin = await settledRow('latin.acp');
        assert.match(
            await latin.locator('.note').textContent(),
            /it is not UTF-8 either \(the first byte above 127 is at line 1, column 8\)/,
        );
        const utf8 = await settledRow('utf8.acp');
        assert.match(
            await utf8.locator('.note').textContent(),
            /it holds UTF-8 characters, the first at line 1, column 8/,
        );
        const { bytes } = await download(utf8.locator('.downloads a').first());
        assert.ok(bytes.equals(convertWithCli(Buffer.from('KA [café] GA\n')).outputs.rtf));
    });

    test('many files at once convert one after another, past the list’s limit with a message', async () => {
        await page.locator('#clear').click();
        const names = Array.from({ length: 1003 }, (_, i) =>
            file(`many-${String(i).padStart(4, '0')}.acp`, `KA ${i}\n`),
        );
        await page.setInputFiles('#file-input', names);
        await page.waitForFunction(
            () =>
                document
                    .getElementById('batch-status')
                    .textContent.startsWith('1,000 of 1,000 files converted.'),
            null,
            { timeout: 120000 },
        );
        assert.match(
            await page.locator('#batch-status').textContent(),
            /1,003 files were given; the list takes 1,000 at a time, so the last 3 were left out\./,
        );
        assert.equal(await page.locator('#file-list > li').count(), 1000);
        assert.equal(await page.locator('#file-list .downloads a').count(), 5000);
        await page.locator('#clear').click();
    });

    test('the typed text is converted while a 30 MB file is', async () => {
        const text = readFileSync(path.join(corpusDir, 'kangyur-sample-4.acp'));
        const big = Buffer.alloc(30 * 1000 * 1000);
        for (let at = 0; at < big.length; at += text.length) text.copy(big, at);
        await page.setInputFiles('#file-input', file('volume.acp', big));
        const row = page.locator('#file-list > li', { hasText: 'volume.acp' });
        await row.locator('.state', { hasText: /Converting… [1-9]/ }).waitFor();
        await page.locator('#acip').fill('SANGS RGYAS');
        const progressWhenShown = await page.waitForFunction(() => {
            if (document.getElementById('unicode').textContent !== 'སངས་རྒྱས\n') return false;
            return document.querySelector('#file-list progress').value;
        });
        assert.ok((await progressWhenShown.jsonValue()) < 1, 'the file was still being converted');
        await (await settledRow('volume.acp')).locator('.downloads a').first().waitFor();
        await page.locator('#clear').click();
    });
});

describe('looks and keys', () => {
    test('the keyboard reaches every control, and the high-contrast look switches', async () => {
        await page.reload();
        await page.waitForSelector('html[data-ready="true"]');
        const reached = [];
        for (let i = 0; i < 12; ++i) {
            await page.keyboard.press('Tab');
            reached.push(
                await page.evaluate(
                    () => document.activeElement.id || document.activeElement.className,
                ),
            );
        }
        for (const id of ['contrast', 'acip', 'unicode', 'file-input'])
            assert.ok(reached.includes(id), `${id} in ${reached}`);
        await page.locator('#contrast').focus();
        await page.keyboard.press('Space');
        const look = await page.evaluate(() => {
            const body = getComputedStyle(document.body);
            return [
                document.getElementById('contrast').getAttribute('aria-pressed'),
                body.color,
                body.backgroundColor,
            ];
        });
        assert.deepEqual(look, ['true', 'rgb(0, 0, 0)', 'rgb(255, 255, 255)']);
        await page.keyboard.press('Space');
        assert.equal(await page.locator('#contrast').getAttribute('aria-pressed'), 'false');
    });

    test('every control has a name', async () => {
        const unnamed = await page.evaluate(() =>
            [...document.querySelectorAll('button, input, select, textarea, output, progress, a')]
                .filter((control) => {
                    const labelled =
                        control.labels?.length ||
                        control.getAttribute('aria-label') ||
                        control.getAttribute('aria-labelledby');
                    return (
                        !labelled && !control.textContent.trim() && control.offsetParent !== null
                    );
                })
                .map((control) => control.outerHTML),
        );
        assert.deepEqual(unnamed, []);
    });

    test('the screenshot for the README', async () => {
        await page
            .locator('#acip')
            .fill(
                "BKRA SHIS BDE LEGS, SANGS RGYAS DANG BYANG CHUB SEMS DPA' THAMS CAD LA PHYAG 'TSAL LO, XQZ",
            );
        await page.waitForFunction(
            () => document.querySelectorAll('#typing-warnings button').length === 1,
        );
        await page.setInputFiles('#file-input', [
            path.join(corpusDir, 'kangyur-sample-1.acp'),
            file(
                'letter.acp',
                '[A letter.]\r\nBKRA SHIS BDE LEGS, KHYOD KYI YI GE QXA ZHIG THOB,\r\n',
            ),
        ]);
        const letter = await settledRow('letter.acp');
        await letter.locator('details summary').click();
        await letter.locator('details button').first().click();
        await page.locator('#where-title').waitFor();
        const shot = process.env.ACIP_WEB_SCREENSHOT || path.join(work, 'web-page.png');
        await page.screenshot({ path: shot, fullPage: true });
        assert.ok(readFileSync(shot).length > 10000);
    });

    test('the page reported no error of its own, and asked for nothing but its own files', () => {
        assert.deepEqual(problems, []);
        assert.deepEqual(elsewhere, []);
    });
});
