// The page's main thread: it shows and asks, and worker.js converts. The typed text goes to one
// worker, the newest text only while one is being converted; files go one at a time to another,
// which is ended when it has had nothing to do for a while, so that the memory that a large file
// took is given back.
// Every text from a file or a conversion is put into the page as text (textContent), never as
// markup.

const $ = (id) => document.getElementById(id);

// The most files and bytes that the list takes: the documents stay in the page's memory until
// they are downloaded and the list is cleared.
const MAX_FILES = 1000;
const MAX_LIST_BYTES = 1024 * 1024 * 1024;

const OUTPUT_LABELS = {
    rtf: 'Glyph-font RTF',
    'unicode-rtf': 'Unicode RTF',
    unicode: 'Unicode text',
    ewts: 'EWTS text',
    acip: 'ACIP text',
};

// The forms of text read, as the page names them.
const FORM_NAMES = { acip: 'ACIP', ewts: 'EWTS', unicode: 'Unicode Tibetan' };

// ---- Contrast ----

const contrast = $('contrast');
function setContrast(high) {
    document.documentElement.dataset.contrast = high ? 'high' : '';
    contrast.setAttribute('aria-pressed', String(high));
    try {
        localStorage.setItem('contrast', high ? 'high' : '');
    } catch {
        // A page opened where storage is refused still switches.
    }
}
contrast.addEventListener('click', () =>
    setContrast(contrast.getAttribute('aria-pressed') !== 'true'),
);
try {
    if (localStorage.getItem('contrast') === 'high') setContrast(true);
} catch {
    // As above.
}

// ---- Typing ----

const acip = $('acip');
const typingForm = $('typing-form');
const unicode = $('unicode');
const typingStatus = $('typing-status');
const typingWarnings = $('typing-warnings');

const previewWorker = new Worker('worker.js', { type: 'module' });
let maxInputBytes = Infinity;
let previewId = 0;
let previewBusy = false;
let previewWanted = false;
let workerReady = false;

previewWorker.onmessage = ({ data }) => {
    if (data.kind === 'ready') {
        workerReady = true;
        maxInputBytes = data.maxInputBytes;
        $('max-size').textContent = size(maxInputBytes);
        document.documentElement.dataset.ready = 'true';
        requestPreview();
        return;
    }
    previewBusy = false;
    if (data.id === previewId) showPreview(data);
    if (previewWanted) requestPreview();
};
previewWorker.onerror = (event) => {
    event.preventDefault();
    typingStatus.textContent = `The converter could not be started: ${event.message ?? 'unknown error'}`;
};

function requestPreview() {
    if (!workerReady) return;
    if (previewBusy) {
        previewWanted = true;
        return;
    }
    previewWanted = false;
    previewBusy = true;
    previewWorker.postMessage({
        kind: 'preview',
        id: ++previewId,
        text: acip.value,
        from: typingForm.value,
    });
}
acip.addEventListener('input', requestPreview);
typingForm.addEventListener('change', () => {
    $('typed-label').textContent = `${FORM_NAMES[typingForm.value]} text`;
    requestPreview();
});

function showPreview(data) {
    typingWarnings.replaceChildren();
    if (data.kind === 'failed') {
        unicode.textContent = '';
        typingStatus.textContent = data.error.message;
        return;
    }
    unicode.textContent = data.unicode;
    const parts = [];
    if (data.unicodeLength > data.unicode.length)
        parts.push(
            `The first ${count(data.unicode.length)} of ${count(data.unicodeLength)} characters ` +
                'are shown; convert the text as a file to have all of it.',
        );
    parts.push(
        clusters(data.warningCount, data.warnings.length),
        readingWarnings(data.formWarningCount, data.formWarnings.length),
    );
    typingStatus.textContent = parts.filter(Boolean).join(' ');
    // Typed ACIP counts its characters; typed EWTS is read as its UTF-8, whose offsets are bytes.
    const text = acip.value;
    const select = (offset, length) => {
        const start = data.from === 'acip' ? offset : characterAt(text, offset);
        const end = data.from === 'acip' ? offset + length : characterAt(text, offset + length);
        acip.focus();
        acip.setSelectionRange(start, Math.min(end, text.length));
    };
    for (const warning of data.formWarnings)
        typingWarnings.append(
            formWarningItem(warning, warning.offset !== null && (() => select(warning.offset, 1))),
        );
    for (const warning of data.warnings)
        typingWarnings.append(
            warningItem(
                warning,
                warning.offset !== null && (() => select(warning.offset, warning.length)),
            ),
        );
}

// The index in text of the character that starts at byte offset of its UTF-8.
function characterAt(text, offset) {
    let bytes = 0;
    let index = 0;
    for (const character of text) {
        if (bytes >= offset) break;
        const point = character.codePointAt(0);
        bytes += point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        index += character.length;
    }
    return index;
}

// ---- Files ----

const fileInput = $('file-input');
const fileForm = $('file-form');
const dropZone = $('drop-zone');
const batch = $('batch');
const batchProgress = $('batch-progress');
const batchStatus = $('batch-status');
const fileList = $('file-list');
const zipButton = $('zip');

const entries = []; // every file of the list, in the order given
const queue = []; // the entries waiting for their conversion
let filesWorker = null;
let converting = null; // the entry being converted
let nextId = 0;
const zipRequests = new Map();
let batchNotes = ''; // what the page said of the files given last, until others are given

fileInput.addEventListener('change', () => {
    addFiles([...fileInput.files], []);
    fileInput.value = '';
});

// Files dropped anywhere on the page are taken, rather than opened by the browser in its place;
// text dragged into the ACIP box goes there as usual.
const page = document.documentElement;
const holdsFiles = (event) => event.dataTransfer?.types.includes('Files');
page.addEventListener('dragover', (event) => {
    if (!holdsFiles(event)) return;
    event.preventDefault();
    dropZone.classList.add('dragging');
});
page.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) dropZone.classList.remove('dragging');
});
page.addEventListener('drop', (event) => {
    if (!holdsFiles(event)) return;
    event.preventDefault();
    dropZone.classList.remove('dragging');
    const files = [];
    const folders = [];
    for (const item of event.dataTransfer.items) {
        if (item.kind !== 'file') continue;
        const entry = item.webkitGetAsEntry?.();
        if (entry?.isDirectory) folders.push(entry.name);
        else if (item.getAsFile()) files.push(item.getAsFile());
    }
    addFiles(files, folders);
});

function addFiles(files, folders) {
    const notes = folders.map((name) => `${name} is a folder: choose or drop the files in it.`);
    const room = MAX_FILES - entries.length;
    if (files.length > room) {
        notes.push(
            `${count(files.length)} files were given; the list takes ${count(MAX_FILES)} at a ` +
                `time, so the last ${count(files.length - Math.max(room, 0))} were left out. ` +
                'Download the documents and clear the list to convert more.',
        );
        files = files.slice(0, Math.max(room, 0));
    }
    batch.hidden = false;
    for (const file of files) addEntry(file);
    batchNotes = notes.join(' ');
    convertNext();
    updateBatch();
}

function addEntry(file) {
    const entry = {
        id: ++nextId,
        file,
        name: uniqueName(file.name || 'untitled'),
        from: fileForm.value,
        state: 'waiting',
        done: 0,
        documents: null,
        urls: [],
    };
    entries.push(entry);
    entry.row = fileRow(entry);
    fileList.append(entry.row.item);

    const listBytes = entries.reduce((sum, e) => sum + (e.state === 'failed' ? 0 : e.file.size), 0);
    if (file.size === 0) fail(entry, `${entry.name} is empty: there is nothing to convert.`);
    else if (file.size > maxInputBytes)
        fail(
            entry,
            `${entry.name} is ${size(file.size)}, more than the ${size(maxInputBytes)} that this ` +
                'page converts at once; the acip2rtf program converts files of any size.',
        );
    else if (listBytes > MAX_LIST_BYTES)
        fail(
            entry,
            `${entry.name} was not converted: the list holds ${size(MAX_LIST_BYTES)} of texts ` +
                'already. Download the documents and clear the list to convert more.',
        );
    else queue.push(entry);
}

// Names in the zip must differ: a second "a.acp" becomes "a (2).acp".
function uniqueName(name) {
    const taken = new Set(entries.map((e) => e.name));
    if (!taken.has(name)) return name;
    const dot = name.lastIndexOf('.');
    const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
    for (let n = 2; ; ++n)
        if (!taken.has(`${stem} (${n})${extension}`)) return `${stem} (${n})${extension}`;
}

function fileRow(entry) {
    const item = element('li', 'file');
    const heading = element('p', 'file-heading');
    const name = element('span', 'name', entry.name);
    heading.append(name, ' ', element('span', 'size', size(entry.file.size)));
    if (entry.from !== 'acip')
        heading.append(' ', element('span', 'form', `(${FORM_NAMES[entry.from]})`));
    const progress = element('progress');
    progress.max = 1;
    progress.value = 0;
    progress.setAttribute('aria-label', `${entry.name}: progress`);
    const state = element('p', 'state', 'Waiting');
    const note = element('p', 'note');
    note.hidden = true;
    const downloads = element('p', 'downloads');
    const warnings = element('details', 'file-warnings');
    warnings.hidden = true;
    item.append(heading, progress, state, note, downloads, warnings);
    return { item, progress, state, note, downloads, warnings };
}

function convertNext() {
    if (converting) return;
    converting = queue.shift() ?? null;
    if (!converting) {
        idleFilesWorker();
        return;
    }
    converting.state = 'converting';
    converting.row.state.textContent = 'Converting…';
    toFilesWorker({
        kind: 'file',
        id: converting.id,
        file: converting.file,
        name: converting.name,
        from: converting.from,
    });
}

// A worker takes messages once it has loaded the converter and said so.
let filesWorkerReady = null;
let filesWorkerIdle = null;
const IDLE_MILLISECONDS = 30000;
function toFilesWorker(message) {
    clearTimeout(filesWorkerIdle);
    if (!filesWorker) startFilesWorker();
    const worker = filesWorker;
    filesWorkerReady.then(() => worker.postMessage(message));
}

// With nothing to convert or zip for a while, the worker ends, and its memory with it.
function idleFilesWorker() {
    clearTimeout(filesWorkerIdle);
    if (!converting && zipRequests.size === 0)
        filesWorkerIdle = setTimeout(endFilesWorker, IDLE_MILLISECONDS);
}

function endFilesWorker() {
    clearTimeout(filesWorkerIdle);
    filesWorker?.terminate();
    filesWorker = null;
}

function startFilesWorker() {
    const worker = new Worker('worker.js', { type: 'module' });
    let ready;
    filesWorkerReady = new Promise((resolve) => (ready = resolve));
    filesWorker = worker;
    worker.onmessage = ({ data }) => {
        if (data.kind === 'ready') {
            ready();
            return;
        }
        if (data.kind === 'zipped' || (data.kind === 'failed' && zipRequests.has(data.id))) {
            zipRequests.get(data.id)?.(data);
            zipRequests.delete(data.id);
            return;
        }
        const entry = entries.find((e) => e.id === data.id);
        if (!entry || entry !== converting) return;
        if (data.kind === 'progress') {
            entry.done = data.total > 0 ? data.done / data.total : 0;
            entry.row.progress.value = entry.done;
            entry.row.state.textContent = `Converting… ${Math.floor(entry.done * 100)}%`;
            updateBatch();
            return;
        }
        if (data.kind === 'converted') converted(entry, data);
        else fail(entry, `${entry.name}: ${data.error.message}`);
        converting = null;
        convertNext();
        updateBatch();
    };
    worker.onerror = (event) => {
        event.preventDefault();
        // The worker died (its memory ran out, say): the file it had fails, the rest go on.
        endFilesWorker();
        if (converting)
            fail(
                converting,
                `${converting.name}: the conversion failed (${event.message ?? 'the worker stopped'}).`,
            );
        converting = null;
        for (const [, resolve] of zipRequests)
            resolve({ kind: 'failed', error: { message: 'the worker stopped' } });
        zipRequests.clear();
        convertNext();
        updateBatch();
    };
}

function converted(entry, data) {
    entry.state = 'converted';
    entry.done = 1;
    entry.documents = data.documents;
    const { row } = entry;
    row.progress.value = 1;
    row.state.textContent = [
        `Converted in ${data.seconds.toFixed(2)} s.`,
        clusters(data.warningCount, data.warnings.length),
        readingWarnings(data.formWarningCount, data.formWarnings.length),
    ]
        .filter(Boolean)
        .join(' ');
    for (const [output, label] of Object.entries(OUTPUT_LABELS)) {
        const { name, blob } = data.documents[output];
        const link = element('a', 'download', label);
        link.href = '#';
        link.download = name;
        // The document's address is made when the link is first pointed at, focused or
        // clicked: making one for each of thousands of documents at once would hold the page up.
        const address = () => {
            if (link.href.startsWith('blob:')) return;
            link.href = URL.createObjectURL(blob);
            entry.urls.push(link.href);
        };
        for (const event of ['pointerenter', 'focus', 'contextmenu', 'click'])
            link.addEventListener(event, address);
        link.setAttribute('aria-label', `${label} of ${entry.name} (${size(blob.size)})`);
        row.downloads.append(link, ' ');
    }
    if (data.note) {
        row.note.hidden = false;
        row.note.textContent =
            `${entry.name} is not plain ASCII, as ACIP text is: ` +
            (data.note.utf8
                ? `it holds UTF-8 characters, the first at line ${data.note.line}, column ${data.note.column}. `
                : `it is not UTF-8 either (the first byte above 127 is at line ${data.note.line}, column ${data.note.column}). `) +
            'Each byte above 127 was converted as the Mac Roman character that the documents declare, as acip2rtf converts it.';
    }
    if (data.warnings.length || data.formWarnings.length) {
        const summary = element(
            'summary',
            '',
            [
                data.warnings.length ? clusters(data.warningCount, data.warnings.length) : '',
                readingWarnings(data.formWarningCount, data.formWarnings.length),
            ]
                .filter(Boolean)
                .join(' '),
        );
        const list = element('ol', 'warnings');
        const where = (warning, length, what) =>
            warning.offset !== null && (() => showWhere(entry, warning, length, what));
        for (const warning of data.formWarnings)
            list.append(formWarningItem(warning, where(warning, 1, warning.message)));
        for (const warning of data.warnings)
            list.append(warningItem(warning, where(warning, warning.length, warning.cluster)));
        row.warnings.append(summary, list);
        row.warnings.hidden = false;
    }
}

function fail(entry, message) {
    entry.state = 'failed';
    entry.row.item.classList.add('failed');
    entry.row.progress.hidden = true;
    entry.row.state.textContent = message;
    const index = queue.indexOf(entry);
    if (index >= 0) queue.splice(index, 1);
}

// The list's progress and status, drawn once a frame however many messages came in it.
let batchDrawn = true;
function updateBatch() {
    if (!batchDrawn) return;
    batchDrawn = false;
    requestAnimationFrame(drawBatch);
}

function drawBatch() {
    batchDrawn = true;
    const active = entries.filter((e) => e.state !== 'failed');
    const bytes = active.reduce((sum, e) => sum + e.file.size, 0);
    const done = active.reduce((sum, e) => sum + e.file.size * e.done, 0);
    batchProgress.value = bytes > 0 ? done / bytes : 1;
    const convertedCount = entries.filter((e) => e.state === 'converted').length;
    const failed = entries.length - active.length;
    const parts = [];
    if (converting)
        parts.push(
            `Converting ${converting.name}: ${count(convertedCount)} of ${count(active.length)} files converted.`,
        );
    else parts.push(`${count(convertedCount)} of ${count(entries.length)} files converted.`);
    if (failed) parts.push(`${count(failed)} could not be converted; each says why.`);
    if (batchNotes) parts.push(batchNotes);
    batchStatus.textContent = parts.join(' ');
    zipButton.disabled = convertedCount === 0 || converting !== null;
}

zipButton.addEventListener('click', async () => {
    const outputs = [...document.querySelectorAll('input[name=zip]:checked')].map(
        (box) => box.value,
    );
    if (outputs.length === 0) {
        batchStatus.textContent = 'Choose at least one kind of document for the zip.';
        return;
    }
    const files = [];
    for (const entry of entries)
        if (entry.documents)
            for (const output of outputs) {
                files.push(entry.documents[output]);
            }
    zipButton.disabled = true;
    batchStatus.textContent = `Making a zip of ${count(files.length)} documents…`;
    const id = ++nextId;
    const answer = await new Promise((resolve) => {
        zipRequests.set(id, resolve);
        toFilesWorker({ kind: 'zip', id, entries: files });
    });
    idleFilesWorker();
    updateBatch();
    if (answer.kind !== 'zipped') {
        batchStatus.textContent = `The zip could not be made: ${answer.error.message}`;
        return;
    }
    const link = element('a');
    link.href = URL.createObjectURL(answer.blob);
    link.download = 'acip2rtf-documents.zip';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    batchStatus.textContent = `The zip holds ${count(files.length)} documents (${size(answer.blob.size)}).`;
});

$('clear').addEventListener('click', () => {
    for (const entry of entries) entry.urls.forEach((url) => URL.revokeObjectURL(url));
    entries.length = 0;
    queue.length = 0;
    batchNotes = '';
    for (const [, resolve] of zipRequests)
        resolve({ kind: 'failed', error: { message: 'the list was cleared' } });
    zipRequests.clear();
    converting = null;
    endFilesWorker();
    fileList.replaceChildren();
    $('where').hidden = true;
    batch.hidden = true;
    fileInput.focus();
});

// ---- Where a warning stands in a file ----

const CONTEXT_BYTES = 4096;
const CONTEXT_LINES = 3;
const macRoman = new TextDecoder('macintosh');
const utf8 = new TextDecoder('utf-8');

// Shows the length bytes at the warning's offset in the file, marked, with the lines around
// them; what is the warning's text.
async function showWhere(entry, warning, length, what) {
    const start = Math.max(0, warning.offset - CONTEXT_BYTES);
    const end = Math.min(
        entry.file.size,
        warning.offset + Math.min(length, CONTEXT_BYTES) + CONTEXT_BYTES,
    );
    const bytes = new Uint8Array(await entry.file.slice(start, end).arrayBuffer());
    // The file's text as the converter reads it: ACIP one character for each byte, the other
    // forms as UTF-8 (the mark of a warning inside a character takes that character).
    const decoder = entry.from === 'acip' ? macRoman : utf8;
    const at = warning.offset - start;
    let until = at + Math.min(length, end - warning.offset);
    if (entry.from !== 'acip') while (until < bytes.length && (bytes[until] & 0xc0) === 0x80) ++until;
    const before = decoder
        .decode(bytes.subarray(0, at))
        .split(/\r\n|\r|\n/)
        .slice(-(CONTEXT_LINES + 1));
    const after = decoder
        .decode(bytes.subarray(until))
        .split(/\r\n|\r|\n/)
        .slice(0, CONTEXT_LINES + 1);

    const pre = $('where-text');
    pre.replaceChildren();
    const firstLine = warning.line - before.length + 1;
    before.forEach((line, i) => {
        const number = element('span', 'line-number', `${firstLine + i}`.padStart(6) + '  ');
        if (i < before.length - 1) pre.append(number, line, '\n');
        else pre.append(number, line);
    });
    const mark = element('mark', '', decoder.decode(bytes.subarray(at, until)));
    pre.append(mark, after[0], '\n');
    after.slice(1).forEach((line, i) => {
        pre.append(
            element('span', 'line-number', `${warning.line + i + 1}`.padStart(6) + '  '),
            line,
            '\n',
        );
    });
    $('where-title').textContent =
        `${entry.name}, line ${warning.line}, column ${warning.column}: ${what}`;
    const where = $('where');
    where.hidden = false;
    where.focus();
    mark.scrollIntoView({ block: 'center' });
}

// ---- Small helpers ----

// An unknown cluster in the list: a button that shows it, or, where its place in the input is not
// known (show false: a cluster of the ACIP that spells EWTS or Unicode), its line alone.
function warningItem(warning, show) {
    const shown =
        warning.length > warning.cluster.length
            ? `${warning.cluster}… (${count(warning.length)} bytes)`
            : warning.cluster;
    const place =
        warning.column === null
            ? `Line ${warning.line}`
            : `Line ${warning.line}, column ${warning.column}`;
    return listItem(`${place}: ${shown}`, show);
}

// What reading EWTS or Unicode found wrong, in the list.
function formWarningItem(warning, show) {
    return listItem(
        warning.line === null
            ? warning.message
            : `Line ${warning.line}, column ${warning.column}: ${warning.message}`,
        show,
    );
}

function listItem(text, show) {
    const item = element('li');
    if (!show) {
        item.textContent = text;
        return item;
    }
    const button = element('button', 'warning', text);
    button.type = 'button';
    button.addEventListener('click', show);
    item.append(button);
    return item;
}

function clusters(total, listed) {
    if (total === 0) return 'Every cluster is known.';
    const what =
        total === 1
            ? '1 cluster that no table knows'
            : `${count(total)} clusters that no table knows`;
    return listed < total ? `${what}; the first ${count(listed)} are listed.` : `${what}.`;
}

function readingWarnings(total, listed) {
    if (total === 0) return '';
    const what = total === 1 ? '1 warning' : `${count(total)} warnings`;
    return listed < total
        ? `${what} about reading the text; the first ${count(listed)} are listed.`
        : `${what} about reading the text.`;
}

function element(tag, className = '', text = '') {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text) node.textContent = text;
    return node;
}

function count(n) {
    return n.toLocaleString('en');
}

function size(bytes) {
    if (bytes >= 1024 * 1024 * 1024) return `${(bytes / 1024 ** 3).toFixed(1)} GiB`;
    if (bytes >= 1024 * 1024) return `${(bytes / 1024 ** 2).toFixed(1)} MiB`;
    if (bytes >= 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
    return `${bytes} bytes`;
}
