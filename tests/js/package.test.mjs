// The npm package in Node: every output byte and warning as the command line gives them, for the
// corpus and for edge cases; strings; bad input and its errors; the limits.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { convertWithCli, corpusDir } from './cli.mjs';

const pkg = await import(path.join(process.env.ACIP_NPM_PACKAGE, 'index.js'));
const { convert, toRtf, toUnicode, toUnicodeRtf, toEwts, toAcip, locate, outputNames, AcipError } =
    pkg;

const macRoman = new TextDecoder('macintosh');

// The package's warnings as the command line prints them, without the file's name.
function shown(warnings) {
    return warnings.map(
        (w) =>
            `${w.line}${w.column === null ? '' : `:${w.column}`}: ${w.cluster}` +
            (w.length > 64 ? `... (${w.length} bytes)` : ''),
    );
}

function shownFormWarnings(formWarnings) {
    return formWarnings.map((w) =>
        w.line === null ? `: ${w.message}` : `:${w.line}:${w.column}: ${w.message}`,
    );
}

// The result of convert() set beside the command line's for the same bytes, read as from.
function assertAsCli(input, name, from = 'acip') {
    const expected = convertWithCli(input, from);
    const converted = convert(input, { to: outputNames, from });
    const { outputs, warnings, warningCount, formWarnings, formWarningCount } = converted;
    for (const output of outputNames)
        assert.deepEqual(
            Buffer.from(outputs[output]),
            expected.outputs[output],
            `${name}: ${output}`,
        );
    assert.deepEqual(
        shown(warnings),
        expected.warnings.map((w) => macRoman.decode(w)),
        name,
    );
    assert.equal(warningCount, warnings.length, name);
    assert.deepEqual(shownFormWarnings(formWarnings), expected.formWarnings, name);
    assert.equal(formWarningCount, formWarnings.length, name);
    assert.deepEqual(converted.outputWarnings, expected.outputWarnings, name);
    assert.equal(converted.outputWarningCount, expected.outputWarnings.length, name);
    return outputs;
}

describe('the outputs are the command line’s, byte for byte', () => {
    test('every corpus text, in one pass and one output at a time', () => {
        const texts = readdirSync(corpusDir).filter((name) => name.endsWith('.acp'));
        assert.ok(texts.length >= 6, `corpus texts in ${corpusDir}`);
        for (const name of texts) {
            const input = readFileSync(path.join(corpusDir, name));
            const outputs = assertAsCli(input, name);
            // The named functions give what convert() gives, each made alone.
            assert.deepEqual(toRtf(input).output, outputs.rtf, name);
            assert.equal(toUnicode(input).output, outputs.unicode, name);
            assert.deepEqual(toUnicodeRtf(input).output, outputs['unicode-rtf'], name);
        }
    });

    // Inputs whose warnings and lines are easy to get wrong.
    const cases = {
        'unknown clusters after CR LF, CR and LF': 'KA XQZ\r\nKHA\rGA QQQ\nNGA ZZQ',
        'a cluster longer than the 64 bytes shown': `KA ${'K'.repeat(100)} GA`,
        'bytes that are not UTF-8': Buffer.from([0x5b, 0xe9, 0x5d, 0x20, 0xff, 0x20, 0x4b, 0x41]),
        'an empty input': '',
        'a line end alone': '\r\n',
        'text without a last line end': 'BKRA SHIS',
    };
    for (const [name, text] of Object.entries(cases))
        test(name, () => {
            assertAsCli(Buffer.from(text, 'latin1'), name);
        });
});

describe('every input form gives the command line’s outputs', () => {
    test('every corpus text in EWTS and in Unicode, as bytes and as a string', () => {
        for (const name of readdirSync(corpusDir).filter((n) => n.endsWith('.acp'))) {
            const { outputs } = convertWithCli(readFileSync(path.join(corpusDir, name)));
            for (const [from, text] of [
                ['ewts', outputs.ewts],
                ['unicode', outputs.unicode],
            ]) {
                const made = assertAsCli(text, `${name} in ${from}`, from);
                const string = text.toString('utf8');
                assert.deepEqual(toRtf(string, { from }).output, made.rtf, `${name}: ${from}`);
                assert.equal(toEwts(text, { from }).output, made.ewts, `${name}: ${from}`);
                assert.equal(toAcip(string, { from }).output, made.acip, `${name}: ${from}`);
            }
            // The ACIP written reads as the text it was written from.
            assert.deepEqual(toUnicode(outputs.acip).output, outputs.unicode.toString(), name);
        }
    });

    // What reading a form finds wrong, at its place, and clusters that no table knows.
    const cases = {
        'EWTS with characters that are not EWTS and an unknown stack': [
            'ewts',
            'ka\nkxq k+k+k+k+k+ka\r\nga',
        ],
        'EWTS with a syllable that is not well formed': ['ewts', 'bkra shis\nbsgrubs\n~M`a'],
        'Unicode with a character that is neither Tibetan nor Latin': [
            'unicode',
            'ཀ་ཁ་\nགЖ་ང\r\n',
        ],
        'Unicode with a byte-order mark and decomposed vowels': [
            'unicode',
            '\ufeffཀཱི་བྷ་',
        ],
        'Unicode that is not UTF-8': ['unicode', Buffer.from([0xe0, 0xbd, 0x80, 0xff, 0x20])],
    };
    for (const [name, [from, text]] of Object.entries(cases))
        test(name, () => {
            assertAsCli(Buffer.from(text), name, from);
        });

    test('a cluster of another form has its line, and no column or offset', () => {
        const { warnings, formWarnings } = toRtf('ka\nkxq k+k+k+k+k+ka', { from: 'ewts' });
        assert.deepEqual(warnings, [
            { line: 2, column: null, offset: null, length: 11, cluster: 'K+K+K+K+K+K' },
        ]);
        assert.deepEqual(
            formWarnings.map((w) => [w.line, w.column, w.offset]),
            [
                [2, 2, 4],
                [2, 3, 5],
            ],
        );
    });
});

describe('inputs', () => {
    test('a string, an ArrayBuffer and views of one convert alike', () => {
        const text = 'BKRA SHIS BDE LEGS, XQZ';
        const bytes = new TextEncoder().encode(text);
        const expected = toUnicode(bytes);
        const padded = new Uint8Array(bytes.length + 8);
        padded.set(bytes, 4);
        for (const input of [
            text,
            bytes.buffer,
            Buffer.from(text),
            new DataView(padded.buffer, 4, bytes.length),
            padded.subarray(4, 4 + bytes.length),
        ])
            assert.deepEqual(toUnicode(input), expected);
    });

    test('a string is taken in Mac Roman: every character of it comes back as it was', () => {
        const high = Uint8Array.from({ length: 128 }, (_, i) => 0x80 + i);
        const characters = macRoman.decode(high);
        assert.equal(characters.length, 128);
        // In a bracketed remark the text is Latin, kept as it stands.
        const { output } = toUnicode(`[${characters}]`);
        assert.equal(output, `[${characters}]\n`);
        // The string's characters are the bytes that the command line reads.
        assert.deepEqual(
            toRtf(`[${characters}]`).output,
            toRtf(Buffer.concat([Buffer.from('['), high, Buffer.from(']')])).output,
        );
    });

    test('a string with a character outside Mac Roman is refused where it stands', () => {
        for (const [text, line, column, shown] of [
            ['KA\nཀ་', 2, 1, '"ཀ" (U+0F40)'],
            ['KA KHA\r\nGA 中', 2, 4, '"中" (U+4E2D)'],
            ['[😀]', 1, 2, '"😀" (U+1F600)'],
        ]) {
            assert.throws(
                () => toUnicode(text),
                (error) =>
                    error instanceof AcipError &&
                    error.code === 'ERR_ACIP_CHARACTER' &&
                    error.line === line &&
                    error.column === column &&
                    error.message.includes(`line ${line}, column ${column}: ${shown}`),
                text,
            );
        }
    });

    test('the warnings of a string count its characters', () => {
        const { warnings } = toUnicode('[é] XQZ');
        assert.deepEqual(warnings, [{ line: 1, column: 5, offset: 4, length: 3, cluster: 'XQZ' }]);
    });
});

describe('bad input gets an error that says what and where', () => {
    const cases = [
        {
            name: 'a NUL byte (binary data, UTF-16 text)',
            run: () => toRtf(Buffer.from('KA\r\nGA\0KHA')),
            code: 'ERR_ACIP_BINARY',
            where: { line: 2, column: 3, offset: 6 },
            says: 'line 2, column 3',
        },
        {
            name: 'UTF-16 text',
            run: () => toUnicode(Buffer.from('\ufeffKA', 'utf16le')),
            code: 'ERR_ACIP_BINARY',
            says: 'UTF-16',
        },
        {
            name: 'an input over maxInputBytes',
            run: () => toUnicode('KA '.repeat(10), { maxInputBytes: 29 }),
            code: 'ERR_ACIP_TOO_LARGE',
            where: { size: 30 },
            says: 'the input is 30 bytes, more than the 29',
        },
        {
            name: 'a form that is not read',
            run: () => convert('KA', { to: ['unicode'], from: 'wylie' }),
            code: 'ERR_ACIP_FORM',
            says: '"wylie"',
        },
        {
            name: 'UTF-16 Tibetan given as Unicode',
            run: () => toUnicode(Buffer.from('\ufeffཀཁ', 'utf16le'), { from: 'unicode' }),
            code: 'ERR_ACIP_ENCODING',
            says: 'UTF-16',
        },
        {
            name: 'an output that is not made',
            run: () => convert('KA', { to: ['unicode', 'pdf'] }),
            code: 'ERR_ACIP_OUTPUT',
            says: '"pdf"',
        },
    ];
    for (const { name, run, code, where = {}, says } of cases)
        test(name, () => {
            assert.throws(run, (error) => {
                assert.ok(error instanceof AcipError, String(error));
                assert.equal(error.code, code);
                for (const [key, value] of Object.entries(where))
                    assert.equal(error[key], value, key);
                assert.ok(error.message.includes(says), error.message);
                return true;
            });
        });

    test('an input of the largest size converts, and one byte more is refused', () => {
        // Corpus text over and over, with an unknown cluster at its end.
        const text = readFileSync(path.join(corpusDir, 'kangyur-sample-1.acp'));
        const input = Buffer.alloc(pkg.MAX_INPUT_BYTES);
        for (let at = 0; at < input.length; at += text.length) text.copy(input, at);
        input.write(' XQZ', input.length - 4, 'latin1');
        const { outputs, warnings } = convert(input, { to: outputNames });
        const expected = convertWithCli(input);
        for (const name of outputNames)
            assert.ok(Buffer.from(outputs[name]).equals(expected.outputs[name]), name);
        assert.deepEqual(
            shown(warnings),
            expected.warnings.map((w) => macRoman.decode(w)),
        );
        assert.throws(
            () => toRtf(new Uint8Array(pkg.MAX_INPUT_BYTES + 1)),
            (error) => error.code === 'ERR_ACIP_TOO_LARGE',
        );
    });

    test('arguments of the wrong type are TypeErrors', () => {
        for (const run of [
            () => toRtf(42),
            () => toRtf(null),
            () => toRtf({ length: 2 }),
            () => convert('KA'),
            () => convert('KA', { to: [] }),
            () => convert('KA', { to: 'rtf' }),
            () => toRtf('KA', { onProgress: 'yes' }),
            () => toRtf('KA', { maxWarnings: -1 }),
        ])
            assert.throws(
                run,
                (error) => error instanceof TypeError && error.code === 'ERR_INVALID_ARG_TYPE',
            );
    });

    test('after an error the next conversion is whole', () => {
        const expected = toUnicode('BKRA SHIS').output;
        assert.throws(() => toUnicode('KA\0'));
        assert.throws(() => toUnicode('ཀ'));
        assert.equal(toUnicode('BKRA SHIS').output, expected);
    });
});

describe('warnings and progress', () => {
    test('maxWarnings keeps the first ones; warningCount counts them all', () => {
        const input = 'XQZ '.repeat(50);
        const all = toRtf(input);
        assert.equal(all.warningCount, 50);
        assert.equal(all.warnings.length, 50);
        const some = toRtf(input, { maxWarnings: 7 });
        assert.equal(some.warningCount, 50);
        assert.deepEqual(some.warnings, all.warnings.slice(0, 7));
        assert.deepEqual(some.output, all.output);
    });

    test('a long cluster is listed by its first 64 bytes and its whole length', () => {
        const cluster = 'K'.repeat(70000);
        const { warnings } = toUnicode(`KA\n${cluster} GA`);
        assert.deepEqual(warnings, [
            { line: 2, column: 1, offset: 3, length: 70000, cluster: 'K'.repeat(64) },
        ]);
    });

    test('progress rises to the input’s size', () => {
        const input = readFileSync(path.join(corpusDir, 'kangyur-sample-1.acp'));
        const reports = [];
        toUnicode(input, { onProgress: (done, total) => reports.push([done, total]) });
        assert.ok(reports.length >= 10, `${reports.length} reports`);
        assert.ok(reports.every(([, total]) => total === input.length));
        assert.ok(reports.every(([done], i) => i === 0 || done >= reports[i - 1][0]));
        assert.deepEqual(reports.at(-1), [input.length, input.length]);
    });

    test('an error in onProgress is thrown when the conversion has ended, which stays whole', () => {
        const input = readFileSync(path.join(corpusDir, 'kangyur-sample-2.acp'));
        const expected = toRtf(input).output;
        let calls = 0;
        const stop = new Error('stop');
        assert.throws(
            () =>
                toRtf(input, {
                    onProgress: () => {
                        ++calls;
                        throw stop;
                    },
                }),
            (error) => error === stop,
        );
        assert.equal(calls, 1);
        // A conversion asked for inside another's progress is refused, and so reported.
        assert.throws(
            () => toRtf(input, { onProgress: () => toRtf('KA') }),
            (error) => error instanceof AcipError && error.code === 'ERR_ACIP_BUSY',
        );
        assert.deepEqual(toRtf(input).output, expected);
    });
});

test('locate counts lines as the warnings do', () => {
    const text = 'AB\r\nC\rD\nE\n\rF';
    for (const [offset, line, column] of [
        [0, 1, 1],
        [2, 1, 3], // the CR of CR LF
        [4, 2, 1], // its LF ends no second line
        [5, 2, 2],
        [6, 3, 1],
        [8, 4, 1],
        [10, 5, 1], // LF then CR: two line ends
        [11, 6, 1],
    ])
        assert.deepEqual(locate(text, offset), { line, column }, `offset ${offset}`);
    assert.throws(() => locate(text, text.length + 1), RangeError);
});
