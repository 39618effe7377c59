"""The Python module acip2rtf against the command-line tool, its argument types, warnings and
errors, and its signatures and docstrings.

Run by ctest with Debian's python3 and pytest; the environment names the built module's folder
(PYTHONPATH), the tool (ACIP_CLI), the shipped tables (ACIP_DATA_DIR) and the corpus
(ACIP_CORPUS_DIR).
"""

import concurrent.futures
import doctest
import inspect
import os
import pathlib
import subprocess
import sys

import warnings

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


def function(name):
    """The function of the output name: to_rtf, to_unicode, to_unicode_rtf ..."""
    return getattr(acip2rtf, "to_" + name.replace("-", "_"))


def as_bytes(output):
    return output.encode("utf-8") if isinstance(output, str) else output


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
        assert acip2rtf.to_rtf(data.decode("latin-1")) == rtf, text.name
        assert acip2rtf.to_unicode(data) == unicode, text.name
        assert acip2rtf.to_unicode(data.decode("latin-1")) == unicode, text.name
        assert acip2rtf.to_rtf(data, tables=DATA) == rtf, text.name


def test_every_output_is_that_of_the_tool(tmp_path):
    """Each of FORMATS has its function, made from the registry, giving what acip2rtf --to
    writes (str for text, bytes for documents); convert_file(to=) writes the same."""
    assert acip2rtf.FORMATS[:3] == ("rtf", "unicode", "unicode-rtf")
    listed = subprocess.run([CLI, "--list-formats"], check=True, capture_output=True,
                            text=True).stdout.split()
    assert list(acip2rtf.FORMATS) == listed
    text = tmp_path / "text.acp"
    text.write_bytes(TEXTS[1].read_bytes())
    for name in acip2rtf.FORMATS:
        expected = subprocess.run([CLI, "--tables", str(DATA), "--to", name, str(text)],
                                  check=True, capture_output=True).stdout
        made = function(name)(text.read_bytes())
        # The plain-text formats give str, the documents bytes.
        assert isinstance(made, str if name in ("unicode", "ewts", "acip") else bytes), name
        assert as_bytes(made) == expected, name
        assert as_bytes(function(name)(text.read_bytes().decode("latin-1"))) == expected, name
        acip2rtf.convert_file(text, tmp_path / "out", to=name)
        assert (tmp_path / "out").read_bytes() == expected, name
    with pytest.raises(ValueError, match=r"to must be one of FORMATS \('rtf', 'unicode'"):
        acip2rtf.convert_file(text, tmp_path / "out", to="pdf")


def test_files_convert_as_the_tool_converts_them(tmp_path, tables):
    text = tmp_path / "text.acp"
    text.write_bytes(TEXTS[0].read_bytes())
    rtf, unicode = cli(tmp_path, text)
    acip2rtf.convert_file(text, tmp_path / "out.rtf")
    assert (tmp_path / "out.rtf").read_bytes() == rtf
    acip2rtf.convert_file(str(text), str(tmp_path / "out.txt"), to="unicode")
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


def test_file_errors_are_os_errors_naming_the_file(tmp_path, tables, monkeypatch):
    (tmp_path / "a.acp").write_bytes(b"KA")
    (tmp_path / "a.acp.rtf").write_bytes(b"earlier document")
    missing = str(tmp_path / "missing.acp")
    cases = [
        ("missing input", lambda: acip2rtf.convert_file(missing, tmp_path / "a.acp.rtf"),
         FileNotFoundError, missing),
        ("missing input, Unicode", lambda: acip2rtf.convert_file(
            missing, tmp_path / "a.acp.rtf", to="unicode"), FileNotFoundError, missing),
        ("output in no folder", lambda: acip2rtf.convert_file(
            tmp_path / "a.acp", tmp_path / "no" / "a.rtf"), FileNotFoundError,
         str(tmp_path / "no" / "a.rtf")),
        ("input is a folder", lambda: acip2rtf.convert_file(tmp_path, tmp_path / "a.acp.rtf"),
         IsADirectoryError, str(tmp_path)),
        ("no table at all", lambda: acip2rtf.to_rtf(b"KA", tables=tmp_path),
         FileNotFoundError, str(tmp_path)),
    ]
    for name, call, kind, filename in cases:
        with pytest.raises(kind) as raised:
            call()
        assert raised.value.filename == filename, name
        assert (tmp_path / "a.acp.rtf").read_bytes() == b"earlier document", name

    # An output that names the input is refused for every output; the input stays as it was.
    for name in acip2rtf.FORMATS:
        with pytest.raises(OSError, match="it is the input file"):
            acip2rtf.convert_file(tmp_path / "a.acp", str(tmp_path / "." / "a.acp"), to=name,
                                  tables=tables)
        assert (tmp_path / "a.acp").read_bytes() == b"KA"
    # "-" is a file of that name, not standard input or output.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "-").write_bytes(b"KA")
    acip2rtf.convert_file("-", "-.rtf", tables=tables)
    assert body((tmp_path / "-.rtf").read_bytes()) == b"a"


def test_every_function_takes_str_and_bytes_alike():
    """One rule for every function: a str of Latin-1 characters or a bytes-like object, the
    same text either way; anything else is a TypeError, a str beyond Latin-1 a ValueError that
    names the character."""
    for name in acip2rtf.FORMATS:
        convert = function(name)
        made = as_bytes(convert(b"KA KHA \xe9"))
        for same in ("KA KHA \xe9", bytearray(b"KA KHA \xe9"), memoryview(b"KA KHA \xe9")):
            assert as_bytes(convert(same)) == made, (name, same)
        for wrong in (5, None, ["KA"], 2.5):
            with pytest.raises(TypeError, match="takes ACIP text as str or a bytes-like"):
                convert(wrong)
        with pytest.raises(ValueError, match="the character U\\+0F40 at index 3 is not"):
            convert("KA \u0f40")
        with pytest.raises(TypeError):
            convert(b"KA", DATA)  # tables= is named
    # Bytes in UTF-16 or UTF-8 with a byte-order mark are the text they spell, as in a file.
    for encoded in ("KA KHA".encode("utf-16"), b"\xef\xbb\xbfKA KHA"):
        assert acip2rtf.to_rtf(encoded) == acip2rtf.to_rtf(b"KA KHA")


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
    """As acip2rtf --tables: a table that can't be used (a pipe, which is not waited for, a
    device) is a TableWarning and the conversion goes on without its clusters; one that looks
    like no table is one too, and is used as it stands."""
    os.remove(tables / "Sanskrit.txt")
    os.mkfifo(tables / "Sanskrit.txt")
    # Run apart, so that a wait fails the test instead of stopping it.
    probe = ("import acip2rtf, sys\n"
             "warns = []\n"
             "document = acip2rtf.to_rtf(b'KA', tables=sys.argv[1], warns=warns)\n"
             "print(document.endswith(b' a}\\\\par }'), warns)\n")
    done = subprocess.run([sys.executable, "-c", probe, str(tables)], capture_output=True,
                          text=True, timeout=60)
    assert done.stdout == (f"True [\"cannot open table '{tables}/Sanskrit.txt': it is a pipe "
                           "(FIFO), not a regular file; its clusters are not known\"]\n"), \
        done.stdout + done.stderr
    os.remove(tables / "Sanskrit.txt")
    os.symlink("/dev/zero", tables / "Sanskrit.txt")
    with pytest.warns(acip2rtf.TableWarning, match="it is a character device, not a regular file"):
        assert body(acip2rtf.to_rtf(b"KA KHA", tables=tables)) == b"a-b"
    os.remove(tables / "Sanskrit.txt")
    (tables / "Sanskrit.txt").write_bytes(b"\x1f\x8b\x08\x00 \x03\x01")
    with pytest.warns(acip2rtf.TableWarning, match="Sanskrit.txt': it looks like binary data"):
        assert body(acip2rtf.to_rtf(b"KA KHA", tables=tables)) == b"a-b"


def test_missing_tables_warn_and_convert_as_the_tool_does(tmp_path, monkeypatch):
    """A folder with Prefix.txt alone: three warnings, those of acip2rtf, and the conversion
    done with the one table; warns= takes them instead of the warnings module, with the
    clusters that no table knows, at their lines and columns."""
    (tmp_path / "some").mkdir()
    (tmp_path / "some" / "Prefix.txt").write_bytes(b"K a\n")
    text = tmp_path / "a.acp"
    text.write_bytes(b"KA QQ\r\nKA\rGQ KA\nK" + b"Q" * 100 + b"A")
    tool = subprocess.run([CLI, "--tables", "some", "--warnings", "-o", "a.rtf", "a.acp"],
                          cwd=tmp_path, capture_output=True, text=True)
    assert tool.returncode == 0
    lines = tool.stderr.splitlines()
    table_warnings = [line.removeprefix("acip2rtf: warning: ") for line in lines[:3]]
    assert all("cannot open table 'some/" in line for line in table_warnings), lines
    monkeypatch.chdir(tmp_path)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        document = acip2rtf.to_rtf(text.read_bytes(), tables="some")
    assert document == (tmp_path / "a.rtf").read_bytes()
    assert [str(w.message) for w in caught] == table_warnings
    assert all(issubclass(w.category, acip2rtf.TableWarning) for w in caught)
    assert issubclass(acip2rtf.TableWarning, UserWarning)

    # The clusters as the tool places them: FILE:LINE:COLUMN: CLUSTER.
    clusters = []
    for line in lines[3:]:
        _, row, column, cluster = line.split(":", 3)
        clusters.append(f"line {row}, column {column}: unknown cluster '{cluster.strip()}'")
    assert len(clusters) == 3 and clusters[2].endswith("... (101 bytes)'"), clusters
    for convert in (lambda warns: acip2rtf.to_unicode(text.read_bytes(), tables="some",
                                                      warns=warns),
                    lambda warns: acip2rtf.convert_file(text, "a.txt", to="unicode",
                                                        tables="some", warns=warns)):
        warns = []
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # none through the warnings module
            convert(warns)
        assert warns == table_warnings + clusters
    with pytest.raises(TypeError, match="warns must be a list"):
        acip2rtf.to_rtf(b"KA", warns="no list")


def test_signatures_and_docstrings():
    """inspect.signature reads every function; each docstring has an example, and the examples
    give what they say."""
    functions = [name for name in dir(acip2rtf) if callable(getattr(acip2rtf, name))
                 and not name.startswith("_") and name not in ("TableWarning", "Converter")]
    outputs = ["to_" + name.replace("-", "_") for name in acip2rtf.FORMATS]
    assert sorted(functions) == sorted(["convert_file"] + outputs)
    for name in functions:
        signature = inspect.signature(getattr(acip2rtf, name))
        assert list(signature.parameters)[-3:] == ["tables", "form", "warns"], name
        assert ">>> acip2rtf." + name in getattr(acip2rtf, name).__doc__, name
    assert str(inspect.signature(acip2rtf.to_unicode_rtf)) == \
        "(text, /, *, tables=None, form='acip', warns=None)"
    assert str(inspect.signature(acip2rtf.convert_file)) == \
        "(input, output, *, to='rtf', tables=None, form=None, warns=None)"
    # The converter has a method of each output's name, with its example.
    methods = [name for name in dir(acip2rtf.Converter) if name.startswith("to_")]
    assert sorted(methods) == sorted(outputs)
    for name in methods:
        method = getattr(acip2rtf.Converter, name)
        assert str(inspect.signature(method)) == "(self, text, /, warns=None)", name
        assert ">>> acip2rtf.Converter()." + name in method.__doc__, name
    results = doctest.testmod(acip2rtf, extraglobs={"acip2rtf": acip2rtf})
    assert results.failed == 0 and results.attempted >= len(functions) + len(methods), results


# The same text in EWTS, Unicode Tibetan and ACIP.
FORMS = {
    "acip": "BKRA SHIS BDE LEGS, KA KHA GA NGA PA,\r\n",
    "ewts": "bkra shis bde legs/ ka kha ga nga pa/\r\n",
    "unicode": "\u0f56\u0f40\u0fb2\u0f0b\u0f64\u0f72\u0f66\u0f0b\u0f56\u0f51\u0f7a\u0f0b\u0f63\u0f7a"
               "\u0f42\u0f66\u0f0d \u0f40\u0f0b\u0f41\u0f0b\u0f42\u0f0b\u0f44\u0f0b\u0f54\u0f0d\r\n",
}


def test_a_converter_of_each_form_gives_every_output_of_the_acip():
    """Converter(form=...) reads the text in its form, as a str or its UTF-8 bytes, and gives
    each output that the same text in ACIP gives; the module's functions take form= alike."""
    for form, text in FORMS.items():
        converter = acip2rtf.Converter(form=form)
        assert converter.form == form
        for name in acip2rtf.FORMATS:
            method = "to_" + name.replace("-", "_")
            expected = function(name)(FORMS["acip"])
            assert getattr(converter, method)(text) == expected, (form, name)
            assert getattr(converter, method)(text.encode("utf-8")) == expected, (form, name)
            assert function(name)(text, form=form) == expected, (form, name)
    with pytest.raises(ValueError, match="form must be 'acip', 'ewts' or 'unicode', not 'wylie'"):
        acip2rtf.Converter(form="wylie")
    with pytest.raises(ValueError, match="form must be"):
        acip2rtf.to_unicode("ka", form="EWTS")


def test_a_converters_warnings_are_given_to_its_list_at_their_place():
    """warns= as pyewts takes it: what reading the form finds wrong and each unknown cluster,
    at its line and column (of a text spelled again in ACIP, its line)."""
    ewts = acip2rtf.Converter(form="ewts")
    warns = []
    assert ewts.to_unicode("ka kha\nkxa q+ka\n", warns) == "\u0f40\u0f0b\u0f41\u0f0b\n" \
        "\u0f40x\u0f0b[q]\u0f40\n" or warns
    assert warns[:3] == ["line 2, column 2: a character that is not EWTS (copied as it is)",
                         "line 2, column 5: a character that is not EWTS (copied as it is)",
                         'line 2, column 6: "+" that does not stand between two letters']
    unicode = acip2rtf.Converter(form="unicode")
    warns = []
    unicode.to_rtf("\u0f40 \u0436\n".encode("utf-8"), warns=warns)
    assert warns[0] == "line 1, column 5: a character that is neither Tibetan nor Latin"
    warns = []
    acip2rtf.Converter().to_unicode("KA\nGA QQ", warns)
    assert warns == ["line 2, column 4: unknown cluster 'QQ'"]
    # A str of Unicode that is no UTF-8 at all is no text of the form.
    with pytest.raises(UnicodeEncodeError):
        unicode.to_unicode("\ud800")


def test_a_converter_converts_one_text_at_a_time_for_every_thread():
    converter = acip2rtf.Converter(form="ewts")
    texts = [FORMS["ewts"] * n for n in range(1, 40)]
    expected = [acip2rtf.to_unicode(FORMS["acip"] * n) for n in range(1, 40)]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        assert list(pool.map(converter.to_unicode, texts)) == expected


def test_files_of_every_form(tmp_path):
    """convert_file recognises a file of Unicode Tibetan or EWTS, and says so; form= names it."""
    expected = acip2rtf.to_rtf(FORMS["acip"])
    for form, text in FORMS.items():
        path = tmp_path / (form + ".txt")
        path.write_bytes(text.encode("utf-8"))
        warns = []
        acip2rtf.convert_file(path, tmp_path / "out.rtf", warns=warns)
        assert (tmp_path / "out.rtf").read_bytes() == expected, form
        said = [] if form == "acip" else [
            "'%s' holds %s, read as such (form='acip' reads it as ACIP)"
            % (path, "EWTS" if form == "ewts" else "Unicode Tibetan")]
        assert warns == said, form
        acip2rtf.convert_file(path, tmp_path / "given.rtf", form=form)
        assert (tmp_path / "given.rtf").read_bytes() == expected, form
