// The page's conversions, off its main thread: the typed text as it changes, dropped files one
// at a time with their progress, and the zip of the documents. Messages in and out are described
// where app.js sends and receives them.

import { convert, locate, MAX_INPUT_BYTES } from './acip2rtf/index.js';
import { zipSync } from './vendor/fflate.js';

// Of a long typed text, the page shows the start of the Unicode: laying out megabytes of Tibetan
// would hold the page up longer than converting them does.
const SHOWN_CHARACTERS = 200000;
const SHOWN_WARNINGS = 1000;

// What each output is called, as a file beside its input (as acip2rtf names them) and its type.
const DOCUMENTS = {
    rtf: { suffix: '.rtf', type: 'application/rtf' },
    'unicode-rtf': { suffix: '.unicode.rtf', type: 'application/rtf' },
    unicode: { suffix: '.txt', type: 'text/plain;charset=utf-8' },
    ewts: { suffix: '.ewts.txt', type: 'text/plain;charset=utf-8' },
    acip: { suffix: '.acip.txt', type: 'text/plain;charset=utf-8' },
};

// The tables are read by the first conversion: an empty one, before the worker says it is ready,
// so that the first text given is not kept waiting for them.
convert('', { to: ['rtf'] });
postMessage({ kind: 'ready', maxInputBytes: MAX_INPUT_BYTES });

onmessage = async ({ data: message }) => {
    try {
        if (message.kind === 'preview') preview(message);
        else if (message.kind === 'file') await convertFile(message);
        else if (message.kind === 'zip') await zip(message);
    } catch (error) {
        postMessage({ kind: 'failed', id: message.id, error: describe(error) });
    }
};

function preview({ id, text, from }) {
    const { outputs, warnings, warningCount, formWarnings, formWarningCount } = convert(text, {
        to: ['unicode'],
        from,
        maxWarnings: SHOWN_WARNINGS,
    });
    const unicode = outputs.unicode;
    postMessage({
        kind: 'preview',
        id,
        from,
        unicode: unicode.slice(0, SHOWN_CHARACTERS),
        unicodeLength: unicode.length,
        warnings,
        warningCount,
        formWarnings,
        formWarningCount,
    });
}

async function convertFile({ id, file, name, from }) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const started = performance.now();
    const { outputs, warnings, warningCount, formWarnings, formWarningCount } = convert(bytes, {
        to: Object.keys(DOCUMENTS),
        from,
        onProgress: (done, total) => postMessage({ kind: 'progress', id, done, total }),
    });
    const seconds = (performance.now() - started) / 1000;
    const documents = {};
    for (const [output, { suffix, type }] of Object.entries(DOCUMENTS))
        documents[output] = { name: name + suffix, blob: new Blob([outputs[output]], { type }) };
    postMessage({
        kind: 'converted',
        id,
        documents,
        warnings,
        warningCount,
        formWarnings,
        formWarningCount,
        seconds,
        // EWTS and Unicode are read as UTF-8: bytes above 127 are to be expected there.
        note: from === 'acip' ? encodingNote(bytes) : null,
    });
}

// What the page says of a text that is not plain ASCII, as ACIP is: its bytes above 127 are
// converted as the Mac Roman characters that the documents declare, as acip2rtf converts them.
function encodingNote(bytes) {
    const first = firstHighByte(bytes);
    if (first < 0) return null;
    const { line, column } = locate(bytes, first);
    let utf8 = true;
    try {
        new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
        utf8 = false;
    }
    return { utf8, line, column };
}

// The offset of the first byte above 127, or -1: four bytes at a time up to the first word that
// holds one. bytes starts a buffer of its own, so its words are aligned.
function firstHighByte(bytes) {
    const words = new Uint32Array(bytes.buffer, 0, bytes.length >>> 2);
    let word = 0;
    while (word < words.length && (words[word] & 0x80808080) === 0) ++word;
    for (let at = word * 4; at < bytes.length; ++at) if (bytes[at] > 127) return at;
    return -1;
}

async function zip({ id, entries }) {
    const files = {};
    for (const { name, blob } of entries) files[name] = new Uint8Array(await blob.arrayBuffer());
    const archive = zipSync(files, { level: 1 });
    postMessage({ kind: 'zipped', id, blob: new Blob([archive], { type: 'application/zip' }) });
}

function describe(error) {
    return {
        code: error.code ?? error.name ?? 'Error',
        message: String(error.message ?? error),
        line: error.line,
        column: error.column,
    };
}
