// acip2rtf for JavaScript: Tibetan text in ACIP, EWTS or Unicode, converted by the project's own converter
// compiled to WebAssembly with the shipped cluster tables inside, so that every output is byte for
// byte what the acip2rtf command line writes. Runs in Node 20 and in browsers, workers too.
//
// Each conversion is synchronous and runs in the calling thread: a page converts large texts in
// a Web Worker. The module's memory grows to what the largest conversion needed and stays so.

import createCore from './core.js';

const core = await createCore();

// The outputs, by the names that the core gives them, each with the form it is returned in:
// 'bytes' (a Uint8Array, a document to be saved as it is) or 'text' (a string, which the core
// hands over in UTF-16). The core lists them (wasm/Bindings.cpp): a new output is one line
// there, and a named function below.
const OUTPUTS = Object.fromEntries(
    utf8String(core._acip_outputs())
        .split(',')
        .map((output) => output.split(' ')),
);

/** The names of the outputs that convert() makes. */
export const outputNames = Object.freeze(Object.keys(OUTPUTS));

/**
 * The largest input converted unless options.maxInputBytes says otherwise. A conversion holds
 * its input and every output in memory, about 22 bytes for each byte of input when it makes all
 * three; the command line streams and converts files of any size.
 */
export const MAX_INPUT_BYTES = 64 * 1024 * 1024;

/**
 * How many unknown clusters (and how many of what reading the input's form found wrong) a result
 * lists unless options.maxWarnings says otherwise.
 */
export const MAX_WARNINGS = 10000;

/** The forms of text that options.from names; ACIP unless it is given. */
export const inputForms = Object.freeze(['acip', 'ewts', 'unicode']);

let converting = false; // a conversion is running: its onProgress is being called

/** What went wrong with an input, named by code; line and column say where, when known. */
export class AcipError extends Error {
    constructor(code, message, where = {}) {
        super(message);
        this.name = 'AcipError';
        this.code = code;
        Object.assign(this, where);
    }
}

/**
 * Converts text into the outputs named in options.to. The input is a string, or bytes (an
 * ArrayBuffer or any view of one, a Buffer among them): bytes are converted as they are, as the
 * command line reads a file. options.from names the form of the text: 'acip' (the default),
 * 'ewts' or 'unicode', which are read as the ACIP that spells them. A string of ACIP is text of
 * one byte a character in the documents' Mac Roman character set (ASCII is ACIP's own; the rest
 * may stand in bracketed remarks); a string of EWTS or Unicode is read as its UTF-8.
 * Returns { outputs: { name: output }, warnings, warningCount, formWarnings, formWarningCount,
 * outputWarnings, outputWarningCount }.
 */
export function convert(input, options = {}) {
    const names = outputsAsked(options.to);
    const from = options.from ?? 'acip';
    if (!inputForms.includes(from))
        throw new AcipError(
            'ERR_ACIP_FORM',
            `unknown input form ${JSON.stringify(from)}: the forms are ${inputForms.join(', ')}`,
        );
    const maxWarnings = count(options.maxWarnings ?? MAX_WARNINGS, 'maxWarnings');
    const maxInputBytes = count(options.maxInputBytes ?? MAX_INPUT_BYTES, 'maxInputBytes');
    const onProgress = options.onProgress;
    if (onProgress !== undefined && typeof onProgress !== 'function')
        throw typeError('options.onProgress must be a function');

    if (converting)
        throw new AcipError(
            'ERR_ACIP_BUSY',
            'a conversion was asked for inside the progress of another',
        );
    const list = inHeap(names.join(',') + '\0', Infinity, { allowNul: true });
    const form = inHeap(from + '\0', Infinity, { allowNul: true });
    let text = null;
    let conversion = 0;
    // An error of onProgress must not unwind the converter's own frames: it is thrown when the
    // conversion has ended.
    let progressError = null;
    core.onProgress =
        onProgress &&
        ((done, total) => {
            if (progressError) return;
            try {
                onProgress(done, total);
            } catch (error) {
                progressError = { error };
            }
        });
    converting = true;
    try {
        text = inHeap(input, maxInputBytes, { form: from });
        conversion = core._acip_convert(
            text.pointer,
            text.size,
            list.pointer,
            maxWarnings,
            form.pointer,
        );
        const converted = results(conversion, names, text.size);
        if (progressError) throw progressError.error;
        return converted;
    } finally {
        converting = false;
        core.onProgress = undefined;
        if (conversion) core._acip_free(conversion);
        if (text) core._free(text.pointer);
        core._free(list.pointer);
        core._free(form.pointer);
    }
}

/** The RTF document in the glyph fonts: { output: Uint8Array, warnings, warningCount, ... }. */
export function toRtf(input, options) {
    return only('rtf', input, options);
}

/** The Unicode text: { output: string, warnings, warningCount }. */
export function toUnicode(input, options) {
    return only('unicode', input, options);
}

/** The Unicode RTF document: { output: Uint8Array, warnings, warningCount, ... }. */
export function toUnicodeRtf(input, options) {
    return only('unicode-rtf', input, options);
}

/** The text in EWTS: { output: string, warnings, warningCount, ... }. */
export function toEwts(input, options) {
    return only('ewts', input, options);
}

/** The text in ACIP, as it would be typed: { output: string, warnings, warningCount, ... }. */
export function toAcip(input, options) {
    return only('acip', input, options);
}

/**
 * The line and column (from 1, columns in bytes) of the byte at offset of input, counted as the
 * warnings count them: a line ends at CR LF, a lone CR or a lone LF.
 */
export function locate(input, offset) {
    const text = inHeap(input, Infinity, { allowNul: true });
    try {
        return locateInHeap(text, offset);
    } finally {
        core._free(text.pointer);
    }
}

function only(name, input, options = {}) {
    const { outputs, ...found } = convert(input, { ...options, to: [name] });
    return { output: outputs[name], ...found };
}

function outputsAsked(to) {
    if (!Array.isArray(to) || to.length === 0)
        throw typeError(`options.to must list one or more of ${outputNames.join(', ')}`);
    for (const name of to)
        if (!Object.hasOwn(OUTPUTS, name))
            throw new AcipError(
                'ERR_ACIP_OUTPUT',
                `unknown output ${JSON.stringify(name)}: the outputs are ${outputNames.join(', ')}`,
            );
    return [...new Set(to)];
}

function count(value, name) {
    if (!(value >= 0)) throw typeError(`options.${name} must be a number of 0 or more`);
    return value;
}

function typeError(message) {
    const error = new TypeError(message);
    error.code = 'ERR_INVALID_ARG_TYPE';
    return error;
}

const FORM_TITLES = { acip: 'ACIP text', ewts: 'EWTS text', unicode: 'Unicode text' };

// The input, text of form, copied into the core's memory, checked: { pointer, size }; the caller
// frees it. A string of ACIP is written one byte a character (encodeText), of the others as UTF-8.
function inHeap(input, maxBytes, { allowNul = false, form = 'acip' } = {}) {
    if (form !== 'acip' && typeof input === 'string') input = new TextEncoder().encode(input);
    const bytes = typeof input === 'string' ? null : bytesOf(input);
    const size = bytes ? bytes.length : input.length;
    if (size > maxBytes)
        throw new AcipError(
            'ERR_ACIP_TOO_LARGE',
            `the input is ${size.toLocaleString('en')} bytes, more than the ` +
                `${maxBytes.toLocaleString('en')} that a conversion in memory takes ` +
                '(options.maxInputBytes); the acip2rtf command line converts files of any size',
            { size },
        );
    const pointer = core._malloc(Math.max(size, 1));
    if (!pointer)
        throw new AcipError('ERR_ACIP_OUT_OF_MEMORY', `no memory for an input of ${size} bytes`);
    const text = { pointer, size };
    try {
        const heap = core.HEAPU8.subarray(pointer, pointer + size);
        if (bytes) heap.set(bytes);
        else encodeText(input, heap, text);
        // A NUL byte never stands in text: such a file is binary data, or text in UTF-16.
        const nul = allowNul ? -1 : heap.indexOf(0);
        if (nul >= 0) {
            const at = locateInHeap(text, nul);
            throw new AcipError(
                'ERR_ACIP_BINARY',
                `the input holds a NUL byte at line ${at.line}, column ${at.column} ` +
                    `(offset ${nul}): it is binary data or UTF-16 text, not ${FORM_TITLES[form]}`,
                { ...at, offset: nul },
            );
        }
    } catch (error) {
        core._free(pointer);
        throw error;
    }
    return text;
}

function bytesOf(input) {
    if (input instanceof Uint8Array) return input;
    if (ArrayBuffer.isView(input))
        return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    throw typeError('the input must be a string, an ArrayBuffer or a view of one');
}

// Writes the string into heap, one byte for each character: ASCII at the speed of TextEncoder,
// the rest through Mac Roman. A character that Mac Roman lacks is an error naming its place.
function encodeText(string, heap, text) {
    const { read, written } = new TextEncoder().encodeInto(string, heap);
    if (read === string.length && written === string.length) return;
    const byteOf = macRomanBytes();
    for (let i = 0; i < string.length; ++i) {
        const code = string.charCodeAt(i);
        const byte = code < 0x80 ? code : byteOf.get(code);
        if (byte === undefined) {
            const at = locateInHeap({ pointer: text.pointer, size: i + 1 }, i);
            const point = string.codePointAt(i);
            const character = String.fromCodePoint(point);
            const hex = point.toString(16).toUpperCase().padStart(4, '0');
            throw new AcipError(
                'ERR_ACIP_CHARACTER',
                `line ${at.line}, column ${at.column}: ${JSON.stringify(character)} (U+${hex}) ` +
                    'is not a character of ACIP text, which is written in ASCII ' +
                    '(and Mac Roman in bracketed remarks)',
                { ...at, offset: i },
            );
        }
        heap[i] = byte;
    }
}

let macRoman;
function macRomanBytes() {
    if (!macRoman) {
        const high = Uint8Array.from({ length: 128 }, (_, i) => 0x80 + i);
        const characters = new TextDecoder('macintosh').decode(high);
        macRoman = new Map([...characters].map((c, i) => [c.charCodeAt(0), 0x80 + i]));
    }
    return macRoman;
}

function locateInHeap(text, offset) {
    if (!(offset >= 0 && offset <= text.size))
        throw new RangeError(`offset ${offset} is outside the input of ${text.size} bytes`);
    const position = core._malloc(16);
    try {
        core._acip_locate(text.pointer, text.size, offset, position);
        const [line, column] = new Float64Array(core.HEAPU8.buffer, position, 2);
        return { line, column };
    } finally {
        core._free(position);
    }
}

// The statuses of acip_convert (wasm/Bindings.cpp).
const CONVERTED = 0,
    OUT_OF_MEMORY = 1,
    UNKNOWN_OUTPUT = 3,
    UNKNOWN_FORM = 4,
    UNREADABLE = 5;

function results(conversion, names, size) {
    const status = core._acip_status(conversion);
    if (status !== CONVERTED) {
        const message = utf8String(core._acip_message(conversion));
        if (status === OUT_OF_MEMORY)
            throw new AcipError(
                'ERR_ACIP_OUT_OF_MEMORY',
                `not enough memory to convert ${size.toLocaleString('en')} bytes`,
            );
        if (status === UNKNOWN_OUTPUT)
            throw new AcipError('ERR_ACIP_OUTPUT', `the converter makes no output ${message}`);
        if (status === UNKNOWN_FORM)
            throw new AcipError('ERR_ACIP_FORM', `the converter reads no form ${message}`);
        if (status === UNREADABLE)
            throw new AcipError('ERR_ACIP_ENCODING', `the input can't be read: ${message}`);
        throw new AcipError('ERR_ACIP_FAILED', `the conversion failed: ${message}`);
    }
    const outputs = {};
    names.forEach((name, index) => {
        const pointer = core._acip_output(conversion, index);
        const bytes = core.HEAPU8.subarray(
            pointer,
            pointer + core._acip_output_size(conversion, index),
        );
        outputs[name] = OUTPUTS[name] === 'text' ? utf16.decode(bytes) : bytes.slice();
    });
    return {
        outputs,
        ...warningsOf(conversion),
        ...formWarningsOf(conversion),
        ...outputWarningsOf(conversion),
    };
}

const utf16 = new TextDecoder('utf-16le');
let macRomanText;

// The numbers of the core, -1 where it knows none, as null.
const known = (number) => (number < 0 ? null : number);

// The unknown clusters kept: five numbers each (wasm/Bindings.cpp) and their bytes; of a text in
// another form than ACIP, the offset and column are null (the cluster is of the ACIP that
// spells it).
function warningsOf(conversion) {
    const kept = core._acip_kept_warnings(conversion);
    const fields = new Float64Array(core.HEAPU8.buffer, core._acip_warnings(conversion), kept * 5);
    let cluster = core._acip_clusters(conversion);
    macRomanText ??= new TextDecoder('macintosh');
    const warnings = [];
    for (let i = 0; i < kept * 5; i += 5) {
        const bytes = core.HEAPU8.subarray(cluster, cluster + fields[i + 4]);
        cluster += fields[i + 4];
        warnings.push({
            line: fields[i + 2],
            column: known(fields[i + 3]),
            offset: known(fields[i]),
            length: fields[i + 1],
            cluster: macRomanText.decode(bytes),
        });
    }
    return { warnings, warningCount: core._acip_warning_count(conversion) };
}

// What reading the text's form found wrong: three numbers each and a text.
function formWarningsOf(conversion) {
    const kept = core._acip_kept_form_warnings(conversion);
    const fields = new Float64Array(
        core.HEAPU8.buffer,
        core._acip_form_warnings(conversion),
        kept * 3,
    );
    const formWarnings = [];
    for (let i = 0; i < kept; ++i)
        formWarnings.push({
            line: known(fields[3 * i + 1]),
            column: known(fields[3 * i + 2]),
            offset: known(fields[3 * i]),
            message: utf8String(core._acip_form_warning_text(conversion, i)),
        });
    return { formWarnings, formWarningCount: core._acip_form_warning_count(conversion) };
}

// What the outputs asked for could not write as they stand: the output's name and a text each.
function outputWarningsOf(conversion) {
    const kept = core._acip_kept_output_warnings(conversion);
    const outputWarnings = [];
    for (let i = 0; i < kept; ++i)
        outputWarnings.push({
            output: utf8String(core._acip_output_warning_format(conversion, i)),
            message: utf8String(core._acip_output_warning_text(conversion, i)),
        });
    return { outputWarnings, outputWarningCount: core._acip_output_warning_count(conversion) };
}

// The zero-terminated UTF-8 string at pointer.
function utf8String(pointer) {
    const heap = core.HEAPU8;
    return new TextDecoder().decode(heap.subarray(pointer, heap.indexOf(0, pointer)));
}
