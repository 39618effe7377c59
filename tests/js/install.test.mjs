// The npm package as a user gets it: `npm pack` makes a tarball of the files it should hold, which
// installs into an empty project and converts there, and whose declarations type-check a
// TypeScript program that uses it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { convertWithCli, corpusDir } from './cli.mjs';

const packageDir = process.env.ACIP_NPM_PACKAGE;
let work;
let project;
let tarball;

const run = (command, args, cwd) =>
    execFileSync(command, args, { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

before(() => {
    work = mkdtempSync(path.join(tmpdir(), 'acip2rtf-npm-'));
    const [packed] = JSON.parse(
        run('npm', ['pack', '--json', '--pack-destination', work], packageDir),
    );
    tarball = packed;
    project = path.join(work, 'project');
    execFileSync('mkdir', [project]);
    writeFileSync(path.join(project, 'package.json'), '{ "name": "user", "private": true }\n');
    // A tarball without dependencies installs with no registry at all.
    run(
        'npm',
        ['install', '--offline', '--no-audit', '--no-fund', path.join(work, packed.filename)],
        project,
    );
});

after(() => rmSync(work, { recursive: true, force: true }));

test('the tarball holds the module, its declarations and its README, and nothing else', () => {
    const files = tarball.files.map((file) => file.path).sort();
    assert.deepEqual(files, ['README.md', 'core.js', 'index.d.ts', 'index.js', 'package.json']);
    const manifest = JSON.parse(readFileSync(path.join(packageDir, 'package.json')));
    assert.equal(tarball.name, 'acip2rtf');
    assert.equal(tarball.version, manifest.version);
});

test('the installed package converts in a project of its own', () => {
    const input = readFileSync(path.join(corpusDir, 'kangyur-sample-2.acp'));
    writeFileSync(path.join(project, 'text.acp'), input);
    writeFileSync(
        path.join(project, 'use.mjs'),
        `import { readFileSync, writeFileSync } from 'node:fs';
import { toRtf, toUnicode, toUnicodeRtf } from 'acip2rtf';
const input = readFileSync('text.acp');
writeFileSync('text.rtf', toRtf(input).output);
writeFileSync('text.txt', toUnicode(input).output);
writeFileSync('text.unicode.rtf', toUnicodeRtf(input).output);
console.log(JSON.stringify(toUnicode('KA XQZ').warnings));
`,
    );
    const printed = run('node', ['use.mjs'], project);
    assert.deepEqual(JSON.parse(printed), [
        { line: 1, column: 4, offset: 3, length: 3, cluster: 'XQZ' },
    ]);
    const expected = convertWithCli(input).outputs;
    assert.ok(readFileSync(path.join(project, 'text.rtf')).equals(expected.rtf));
    assert.ok(readFileSync(path.join(project, 'text.txt')).equals(expected.unicode));
    assert.ok(readFileSync(path.join(project, 'text.unicode.rtf')).equals(expected['unicode-rtf']));
});

test('the declarations type-check a TypeScript program and catch its mistakes', () => {
    writeFileSync(
        path.join(project, 'use.mts'),
        `import { AcipError, convert, toEwts, toRtf, toUnicode, type FormWarning, type Warning } from 'acip2rtf';
const rtf: Uint8Array = toRtf('KA').output;
const text: string = toUnicode(new Uint8Array([75, 65]), { maxWarnings: 5 }).output;
const both = convert('KA', { to: ['unicode', 'unicode-rtf'] });
const unicode: string = both.outputs.unicode;
const document: Uint8Array = both.outputs['unicode-rtf'];
const where: Warning[] = both.warnings;
const glyphs: Uint8Array = convert('KA', { to: ['rtf'] }).outputs.rtf;
try { toRtf('KA'); } catch (error) { if (error instanceof AcipError) console.log(error.code, error.line); }
// @ts-expect-error: the document is bytes, not text
const wrong: string = toRtf('KA').output;
const ewts: string = toEwts('ཀ་', { from: 'unicode' }).output;
const read: FormWarning[] = convert('kxa', { to: ['acip'], from: 'ewts' }).formWarnings;
// @ts-expect-error: an output that is not made
convert('KA', { to: ['pdf'] });
// @ts-expect-error: a form that is not read
toRtf('KA', { from: 'wylie' });
// @ts-expect-error: the column of a warning may be unknown
const column: number = both.warnings[0].column;
// @ts-expect-error: only the outputs asked for are there
convert('KA', { to: ['rtf'] }).outputs.unicode;
// @ts-expect-error: a number is no input
toUnicode(42);
console.log(rtf, text, unicode, document, where, glyphs, wrong, ewts, read, column);
`,
    );
    // Every error is reported, an unused @ts-expect-error among them.
    run(
        'tsc',
        [
            '--noEmit',
            '--strict',
            '--module',
            'nodenext',
            '--moduleResolution',
            'nodenext',
            '--target',
            'es2022',
            '--lib',
            'es2022,dom',
            'use.mts',
        ],
        project,
    );
});
