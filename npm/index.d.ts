// Types of the acip2rtf package (index.js).

/** What each output is returned as: a document's bytes, or text. */
export interface Outputs {
    /** The RTF document in the glyph fonts Zhonkar, Zhonmig and ZhonkarPlus. */
    rtf: Uint8Array;
    /** The Unicode text, as acip2rtf --unicode writes it. */
    unicode: string;
    /** The RTF document with its Tibetan in Unicode, as acip2rtf --unicode-rtf writes it. */
    'unicode-rtf': Uint8Array;
    /** The text in EWTS, as acip2rtf --ewts writes it. */
    ewts: string;
    /** The text in ACIP, as acip2rtf --acip writes it. */
    acip: string;
}

export type OutputName = keyof Outputs;

/** The names of the outputs that convert() makes. */
export const outputNames: readonly OutputName[];

/**
 * The text: a string, or bytes converted as they are, as the command line reads a file. A string
 * of ACIP is one byte a character (ASCII or Mac Roman); of EWTS or Unicode, read as its UTF-8.
 */
export type Input = string | ArrayBuffer | ArrayBufferView;

/** The forms of text read: ACIP, EWTS (THL's Extended Wylie) or Unicode Tibetan (UTF-8). */
export type InputForm = 'acip' | 'ewts' | 'unicode';

/** The forms that options.from names. */
export const inputForms: readonly InputForm[];

/** A cluster that no table knows; it stands in the documents as Latin text in parentheses. */
export interface Warning {
    /** Its line, from 1; a line ends at CR LF, a lone CR or a lone LF. */
    line: number;
    /**
     * Its column, from 1, in bytes (in characters for a string input); null for text read in
     * another form than ACIP, whose clusters are those of the ACIP that spells it.
     */
    column: number | null;
    /** The offset of its first byte in the input, from 0; null as the column is. */
    offset: number | null;
    /** Its length in bytes. */
    length: number;
    /** The cluster, or its first 64 bytes when it is longer; bytes above 127 as Mac Roman. */
    cluster: string;
}

/**
 * What reading EWTS or Unicode found wrong: an EWTS syllable that is not well formed, a character
 * that is neither Tibetan nor Latin, a sign that ACIP cannot spell. Nothing is dropped.
 */
export interface FormWarning {
    /** Where in the input, as Warning counts it; null when it is of no byte of the input. */
    line: number | null;
    column: number | null;
    offset: number | null;
    message: string;
}

/** What an output could not write as it stands (a sign that ACIP cannot spell, written so). */
export interface OutputWarning {
    /** The output that says so: 'ewts', 'acip'... */
    output: OutputName;
    message: string;
}

export interface Options {
    /** The form of the input; 'acip' unless given. */
    from?: InputForm;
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

/** What a conversion found, beside its outputs. */
export interface Findings {
    /** The first maxWarnings unknown clusters, in the order of the input. */
    warnings: Warning[];
    /** How many unknown clusters the input holds, listed or not. */
    warningCount: number;
    /** The first maxWarnings of what reading the input's form found wrong. */
    formWarnings: FormWarning[];
    /** How many of those there are, listed or not. */
    formWarningCount: number;
    /** The first maxWarnings of what the outputs could not write as it stands. */
    outputWarnings: OutputWarning[];
    /** How many of those there are, listed or not. */
    outputWarningCount: number;
}

export interface Conversion<N extends OutputName> extends Findings {
    outputs: { [K in N]: Outputs[K] };
}

export interface Result<T> extends Findings {
    output: T;
}

export const MAX_INPUT_BYTES: number;
export const MAX_WARNINGS: number;

/** Converts text, in ACIP or the form options.from names, into the outputs named in options.to. */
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

/** The text in EWTS, as acip2rtf --ewts writes it. */
export function toEwts(input: Input, options?: Options): Result<string>;

/** The text in ACIP, as acip2rtf --acip writes it. */
export function toAcip(input: Input, options?: Options): Result<string>;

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
    /** options.from names a form that the converter does not read. */
    | 'ERR_ACIP_FORM'
    /** The text can't be read in its form (UTF-16 given as Unicode). */
    | 'ERR_ACIP_ENCODING'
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
