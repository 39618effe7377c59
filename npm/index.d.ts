// Types of the acip2rtf package (index.js).

/** What each output is returned as: a document's bytes, or text. */
export interface Outputs {
    /** The RTF document in the glyph fonts Zhonkar, Zhonmig and ZhonkarPlus. */
    rtf: Uint8Array;
    /** The Unicode text, as acip2rtf --unicode writes it. */
    unicode: string;
    /** The RTF document with its Tibetan in Unicode, as acip2rtf --unicode-rtf writes it. */
    'unicode-rtf': Uint8Array;
}

export type OutputName = keyof Outputs;

/** The names of the outputs that convert() makes. */
export const outputNames: readonly OutputName[];

/**
 * ACIP text: a string (each character one byte, ASCII or Mac Roman), or bytes converted as they
 * are, as the command line reads a file.
 */
export type Input = string | ArrayBuffer | ArrayBufferView;

/** A cluster that no table knows; it stands in the documents as Latin text in parentheses. */
export interface Warning {
    /** Its line, from 1; a line ends at CR LF, a lone CR or a lone LF. */
    line: number;
    /** Its column, from 1, in bytes (in characters for a string input). */
    column: number;
    /** The offset of its first byte in the input, from 0. */
    offset: number;
    /** Its length in bytes. */
    length: number;
    /** The cluster, or its first 64 bytes when it is longer; bytes above 127 as Mac Roman. */
    cluster: string;
}

export interface Options {
    /** The largest input taken, in bytes; MAX_INPUT_BYTES unless given. */
    maxInputBytes?: number;
    /** How many warnings the result lists; MAX_WARNINGS unless given. warningCount counts all. */
    maxWarnings?: number;
    /** Called while converting with the bytes read so far and the input's size. */
    onProgress?: (done: number, total: number) => void;
}

export interface ConvertOptions<N extends OutputName> extends Options {
    /** The outputs to make, in one pass over the input. */
    to: readonly N[];
}

export interface Conversion<N extends OutputName> {
    outputs: { [K in N]: Outputs[K] };
    /** The first maxWarnings unknown clusters, in the order of the input. */
    warnings: Warning[];
    /** How many unknown clusters the input holds, listed or not. */
    warningCount: number;
}

export interface Result<T> {
    output: T;
    warnings: Warning[];
    warningCount: number;
}

export const MAX_INPUT_BYTES: number;
export const MAX_WARNINGS: number;

/** Converts ACIP text into the outputs named in options.to. */
export function convert<N extends OutputName>(
    input: Input,
    options: ConvertOptions<N>,
): Conversion<N>;

/** The RTF document in the glyph fonts, byte for byte what acip2rtf writes. */
export function toRtf(input: Input, options?: Options): Result<Uint8Array>;

/** The Unicode text, as acip2rtf --unicode writes it. */
export function toUnicode(input: Input, options?: Options): Result<string>;

/** The Unicode RTF document, as acip2rtf --unicode-rtf writes it. */
export function toUnicodeRtf(input: Input, options?: Options): Result<Uint8Array>;

/** The line and column of the byte at offset, as warnings give them. */
export function locate(input: Input, offset: number): { line: number; column: number };

export type AcipErrorCode =
    /** The input is larger than options.maxInputBytes. */
    | 'ERR_ACIP_TOO_LARGE'
    /** The input holds a NUL byte: binary data or UTF-16 text. */
    | 'ERR_ACIP_BINARY'
    /** A string holds a character that is neither ASCII nor Mac Roman. */
    | 'ERR_ACIP_CHARACTER'
    /** options.to names an output that the converter does not make. */
    | 'ERR_ACIP_OUTPUT'
    /** The conversion needed more memory than the module could have. */
    | 'ERR_ACIP_OUT_OF_MEMORY'
    /** A conversion was asked for inside the onProgress of another. */
    | 'ERR_ACIP_BUSY'
    /** The converter failed; the message says why. */
    | 'ERR_ACIP_FAILED';

/** A bad input or a failed conversion; wrong argument types are TypeErrors. */
export class AcipError extends Error {
    readonly name: 'AcipError';
    readonly code: AcipErrorCode;
    /** Where in the input, for ERR_ACIP_BINARY and ERR_ACIP_CHARACTER. */
    readonly line?: number;
    readonly column?: number;
    readonly offset?: number;
    /** The input's size, for ERR_ACIP_TOO_LARGE. */
    readonly size?: number;
}
