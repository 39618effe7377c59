"""The Python module acip2rtf against the command-line tool, and its errors.

Run by ctest with Debian's python3 and pytest; the environment names the built module's folder
(PYTHONPATH), the tool (ACIP_CLI), the shipped tables (ACIP_DATA_DIR) and the corpus
(ACIP_CORPUS_DIR).
"""

import concurrent.futures
import os
import pathlib
import subprocess
import sys

import pytest

import acip2rtf

CLI = os.environ["ACIP_CLI"]
DATA = pathlib.Path(os.environ["ACIP_DATA_DIR"])
TEXTS = sorted(pathlib.Path(os.environ["ACIP_CORPUS_DIR"]).glob("*.acp"))


def cli(tmp_path, text, *options):
    """The RTF document and the Unicode text that acip2rtf makes of the file text."""
    subprocess.run([CLI, "--tables", str(DATA), "--unicode", *options, "-o",
                    str(tmp_path / "cli.rtf"), str(text)], check=True, capture_output=True)
    return ((tmp_path / "cli.rtf").read_bytes(),
            pathlib.Path(str(text) + ".txt").read_text(encoding="utf-8"))


@pytest.fixture
def tables(tmp_path):
    """A folder of small tables: K is drawn as a, KH as b."""
    folder = tmp_path / "tables"
    folder.mkdir()
    (folder / "Prefix.txt").write_bytes(b"K a\nKH b\n")
    for name in ("Sanskrit.txt", "Xtras.txt", "Suffix.txt"):
        (folder / name).write_bytes(b"")
    return folder


def body(document):
    return document.split(b"{\\f42\\fs48 ", 1)[1].rsplit(b"}\\par }", 1)[0]


def test_bytes_in_give_the_documents_of_the_tool(tmp_path):
    assert len(TEXTS) == 6
    for text in TEXTS:
        work = tmp_path / text.stem
        work.mkdir()
        copy = work / text.name
        copy.write_bytes(text.read_bytes())
        rtf, unicode = cli(work, copy)
        data = copy.read_bytes()
        assert acip2rtf.to_rtf(data) == rtf, text.name
        assert acip2rtf.to_rtf(bytearray(data)) == rtf, text.name
        assert acip2rtf.to_unicode(data) == unicode, text.name
        assert acip2rtf.to_unicode(data.decode("latin-1")) == unicode, text.name
        assert acip2rtf.to_rtf(data, tables=DATA) == rtf, text.name


def test_files_convert_as_the_tool_converts_them(tmp_path, tables):
    text = tmp_path / "text.acp"
    text.write_bytes(TEXTS[0].read_bytes())
    rtf, unicode = cli(tmp_path, text)
    acip2rtf.convert_file(text, tmp_path / "out.rtf")
    assert (tmp_path / "out.rtf").read_bytes() == rtf
    acip2rtf.convert_file(str(text), str(tmp_path / "out.txt"), unicode=True)
    assert (tmp_path / "out.txt").read_text(encoding="utf-8") == unicode

    (tmp_path / "small.acp").write_bytes(b"KA KHA")
    acip2rtf.convert_file(tmp_path / "small.acp", tmp_path / "small.rtf", tables=tables)
    assert body((tmp_path / "small.rtf").read_bytes()) == b"a-b"


def test_tables_of_a_folder(tables):
    assert body(acip2rtf.to_rtf(b"KA KHA", tables=tables)) == b"a-b"
    assert body(acip2rtf.to_rtf(b"KA KHA", tables=str(tables))) == b"a-b"
    # The shipped tables know more than the small ones, which write GA as unknown Latin text.
    assert b"(GA)" in acip2rtf.to_rtf(b"GA", tables=tables)
    assert b"(GA)" not in acip2rtf.to_rtf(b"GA")


def test_threads_convert_side_by_side():
    texts = [text.read_bytes() for text in TEXTS]
    serial = [acip2rtf.to_rtf(data) for data in texts]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        assert list(pool.map(acip2rtf.to_rtf, texts * 2)) == serial * 2


def test_file_errors_are_os_errors_naming_the_file(tmp_path, tables):
    (tmp_path / "a.acp").write_bytes(b"KA")
    (tmp_path / "a.acp.rtf").write_bytes(b"earlier document")
    missing = str(tmp_path / "missing.acp")
    cases = [
        ("missing input", lambda: acip2rtf.convert_file(missing, tmp_path / "a.acp.rtf"),
         FileNotFoundError, missing),
        ("missing input, Unicode", lambda: acip2rtf.convert_file(
            missing, tmp_path / "a.acp.rtf", unicode=True), FileNotFoundError, missing),
        ("output in no folder", lambda: acip2rtf.convert_file(
            tmp_path / "a.acp", tmp_path / "no" / "a.rtf"), FileNotFoundError,
         str(tmp_path / "no" / "a.rtf")),
        ("input is a folder", lambda: acip2rtf.convert_file(tmp_path, tmp_path / "a.acp.rtf"),
         IsADirectoryError, str(tmp_path)),
        ("table missing", lambda: acip2rtf.to_rtf(b"KA", tables=tmp_path),
         FileNotFoundError, str(tmp_path / "Prefix.txt")),
    ]
    for name, call, kind, filename in cases:
        with pytest.raises(kind) as raised:
            call()
        assert raised.value.filename == filename, name
        assert (tmp_path / "a.acp.rtf").read_bytes() == b"earlier document", name

    # An output that names the input is refused for both outputs; the input stays as it was.
    for unicode in (False, True):
        with pytest.raises(OSError, match="it is the input file"):
            acip2rtf.convert_file(tmp_path / "a.acp", str(tmp_path / "." / "a.acp"),
                                  unicode=unicode, tables=tables)
        assert (tmp_path / "a.acp").read_bytes() == b"KA"


def test_wrong_arguments_are_type_and_value_errors():
    with pytest.raises(TypeError):
        acip2rtf.to_rtf("KA")  # text is bytes; to_unicode takes str too
    with pytest.raises(UnicodeEncodeError):
        acip2rtf.to_unicode("KA \u0f40")  # ACIP text is 8-bit
    with pytest.raises(TypeError):
        acip2rtf.to_rtf(b"KA", DATA)  # tables= is named


def test_buffers_are_taken_whole_or_refused():
    data = b"KA KHA GA"
    document = acip2rtf.to_rtf(data)
    assert acip2rtf.to_rtf(memoryview(b"xx" + data)[2:]) == document  # contiguous: taken
    # A strided view's bytes are not where its start and length say: refused, never misread.
    for strided in (memoryview(b"KxAx")[::2], memoryview(b"KA " * 10**7)[::-1]):
        with pytest.raises(BufferError, match="in one block"):
            acip2rtf.to_rtf(strided)
        with pytest.raises(BufferError, match="in one block"):
            acip2rtf.to_unicode(strided)
    assert acip2rtf.to_rtf(bytes(memoryview(b"KxAx")[::2])) == acip2rtf.to_rtf(b"KA")
    for wrong in (5, 2.5, [str(DATA)]):
        with pytest.raises(TypeError, match="tables must be a folder name"):
            acip2rtf.to_rtf(data, tables=wrong)
    assert acip2rtf.to_rtf(data, tables=os.fsencode(DATA)) == document
    with pytest.raises(TypeError):
        acip2rtf.to_unicode(5)


def test_tables_that_are_no_table_files(tmp_path, tables):
    # A pipe by a table's name is an error at once, not a wait for its writer: run apart, so
    # that a wait fails the test instead of stopping it.
    os.remove(tables / "Sanskrit.txt")
    os.mkfifo(tables / "Sanskrit.txt")
    probe = ("import acip2rtf, sys\n"
             "try:\n    acip2rtf.to_rtf(b'KA', tables=sys.argv[1])\n"
             "except OSError as e:\n    print(e)\n")
    done = subprocess.run([sys.executable, "-c", probe, str(tables)], capture_output=True,
                          text=True, timeout=60)
    assert done.stdout == f"cannot read '{tables}/Sanskrit.txt': it is a pipe (FIFO), not a " \
                          "regular file\n", done.stderr
    os.remove(tables / "Sanskrit.txt")
    os.symlink("/dev/zero", tables / "Sanskrit.txt")
    with pytest.raises(OSError, match="it is a character device, not a regular file"):
        acip2rtf.to_rtf(b"KA", tables=tables)
    os.remove(tables / "Sanskrit.txt")
    (tables / "Sanskrit.txt").write_bytes(b"\x1f\x8b\x08\x00 \x03\x01")
    with pytest.warns(UserWarning, match="Sanskrit.txt': it looks like binary data"):
        assert body(acip2rtf.to_rtf(b"KA KHA", tables=tables)) == b"a-b"
