// The Python module acip2rtf: conversions in memory and of files, with the shipped tables
// built in or the tables of a folder, into the glyph document and into every format of the
// registry of outputs: to_rtf, and a to_NAME for each format (to_unicode, to_unicode_rtf...),
// made from the registry, so that a new format needs no change here. File errors become
// OSError (FileNotFoundError and the like) naming the file; conversions release the interpreter
// lock, so threads convert at once. Every function has a signature that inspect.signature reads
// (its docstring begins with it, as CPython's own functions' do).

#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/acip2rtf/Warnings.h"
#include "app/common/Locations.h"
#include "engine/ClusterTable.h"
#include "engine/ConvertACIP.h"
#include "engine/ShippedTables.h"
#include "inputs/InputText.h"
#include "outputs/Registry.h"
#include "platform/FileStream.h"
#include "python/Functions.h"

namespace py = pybind11;

namespace acip::python {

namespace {

// The glyph document among the outputs, for to= and FORMATS.
constexpr std::string_view kDocument = "rtf";

// The warnings of a call: collected into the list warns= names, when it names one; otherwise
// the problems of the tables are issued as TableWarning, and nothing else is said.
class Warnings {
public:
    explicit Warnings(const py::object& warns) : warns_(warns)
    {
        if (!warns_.is_none() && !py::hasattr(warns_, "append"))
            throw py::type_error("warns must be a list (or None), not " +
                                 std::string(Py_TYPE(warns_.ptr())->tp_name));
    }
    bool Collected() const { return !warns_.is_none(); }
    // A warning about the tables or the text, with the interpreter lock held.
    void Add(const std::string& message, const py::object& category)
    {
        if (Collected())
            warns_.attr("append")(py::str(message));
        else if (PyErr_WarnEx(category.ptr(), message.c_str(), 2) != 0)
            throw py::error_already_set();  // warnings made errors (-W error)
    }

private:
    py::object warns_;
};

// The module's TableWarning, set when the module is made.
py::object tableWarning;

// The folder that tables names: a str, bytes or os.PathLike, as open() takes a file name.
std::filesystem::path FolderOf(const py::object& tables)
{
    const py::object path = py::reinterpret_steal<py::object>(PyOS_FSPath(tables.ptr()));
    if (!path) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        throw py::type_error(
            "tables must be a folder name (str, bytes or os.PathLike) or None, not " +
            std::string(Py_TYPE(tables.ptr())->tp_name));
    }
    return py::cast<std::filesystem::path>(path);
}

// The shipped tables for None, else the four tables of the folder that tables names, as the
// command line loads those of --tables: a table that can't be used, or looks like no table, is
// a warning, and the conversion goes on without its clusters; with none of the four, an OSError
// (FileNotFoundError when none is there).
std::shared_ptr<const ClusterTables> TablesFor(const py::object& tables, Warnings& warnings)
{
    if (tables.is_none()) return ShippedTables();
    TableFolder folder{FolderOf(tables).string(), TableFolder::Source::Given, "tables="};
    std::vector<ClusterTables::Problem> problems;
    std::shared_ptr<const ClusterTables> loaded;
    try {
        loaded = LoadTableFolder(
            folder, [&problems](const ClusterTables::Problem& p) { problems.push_back(p); });
    } catch (const FileError& error) {
        bool anyThere = false;
        for (const char* name : ClusterTables::kFileNames) {
            std::error_code code;
            anyThere |= std::filesystem::exists(
                std::filesystem::symlink_status(std::filesystem::path(folder.path) / name, code));
        }
        if (anyThere) throw;
        throw FileError(error.what(), folder.path, ENOENT);
    }
    for (const ClusterTables::Problem& problem : problems)
        warnings.Add(TableWarning(problem), tableWarning);
    return loaded;
}

// OSError(errno, reason, filename), which Python turns into the subclass for errno
// (FileNotFoundError, PermissionError, ...), as open() raises it. An error that is not the
// system's (an output that names the input) is OSError(message), the message naming the files,
// as shutil.copyfile's SameFileError is.
void RaiseOSError(const FileError& error)
{
    py::object exception;
    if (error.Error() != 0) {
        const py::object filename =
            py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
                error.Path().data(), static_cast<Py_ssize_t>(error.Path().size())));
        // The system's reason, or the message of an error of the module's own (no table).
        const std::string system = std::generic_category().message(error.Error());
        const std::string reason =
            std::string_view(error.what()).ends_with(system) ? system : error.what();
        exception = py::handle(PyExc_OSError)(error.Error(), reason, filename);
    } else {
        exception = py::handle(PyExc_OSError)(error.what());
    }
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
}

// The converter of this thread for tables: kept from call to call, so that a program that
// converts many texts one call each keeps the syllables its converter has seen (every
// conversion starts from the same state; the cache only saves work).
CConvertACIP& ConverterFor(const std::shared_ptr<const ClusterTables>& tables)
{
    thread_local std::unique_ptr<CConvertACIP> converter;
    if (!converter || &converter->Tables() != tables.get())
        converter = std::make_unique<CConvertACIP>(tables);
    return *converter;
}

// An unknown cluster, kept while the conversion runs without the interpreter lock.
struct Unknown {
    std::int64_t offset;
    std::string shown;
};

// "line L, column C: " of a warning at at, or "line L: " without the column.
std::string Placed(const cli::LineLocator::Position& at, bool column)
{
    return "line " + std::to_string(at.line) +
           (column ? ", column " + std::to_string(at.column) : std::string()) + ": ";
}

// The text of an argument, for as long as the argument lives: a str as the bytes of its Latin-1
// characters (ACIP text is 8-bit), or as UTF-8 for EWTS and Unicode Tibetan; or the bytes of a
// buffer object (bytes, bytearray,
// a contiguous memoryview), which is held so that a bytearray can't be resized while a
// conversion reads it without the interpreter lock. A buffer whose bytes do not lie in one
// block (memoryview[::2]) is refused: its bytes are not where its start and length say.
class HeldText {
public:
    HeldText(const py::object& text, const std::string& function, InputForm form)
    {
        if (py::isinstance<py::str>(text) && form != InputForm::Acip) {
            // EWTS and Unicode Tibetan are read as UTF-8, which the str keeps.
            Py_ssize_t size = 0;
            const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
            if (utf8 == nullptr) throw py::error_already_set();  // a lone surrogate
            latin1_ = std::string_view(utf8, static_cast<std::size_t>(size));
            owner_ = text;
            return;
        }
        if (py::isinstance<py::str>(text)) {
            Py_ssize_t size = 0;
            const int kind = PyUnicode_KIND(text.ptr());
            if (kind != PyUnicode_1BYTE_KIND) {
                // The first character beyond Latin-1, to name it.
                const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
                Py_ssize_t at = 0;
                while (at < length && PyUnicode_READ_CHAR(text.ptr(), at) < 256) ++at;
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X",
                              static_cast<unsigned>(PyUnicode_READ_CHAR(text.ptr(), at)));
                throw py::value_error(function +
                                      "() takes ACIP text, whose characters are "
                                      "Latin-1 (8-bit): the character " +
                                      code + " at index " + std::to_string(at) + " is not");
            }
            size = PyUnicode_GET_LENGTH(text.ptr());
            latin1_ = std::string_view(static_cast<const char*>(PyUnicode_DATA(text.ptr())),
                                       static_cast<std::size_t>(size));
            owner_ = text;
            return;
        }
        if (PyObject_GetBuffer(text.ptr(), &view_, PyBUF_SIMPLE) == 0) {
            held_ = true;
            return;
        }
        if (PyErr_ExceptionMatches(PyExc_BufferError)) {
            PyErr_Clear();
            throw py::buffer_error(function +
                                   "() needs the bytes in one block (bytes, bytearray, a "
                                   "contiguous memoryview), not a strided view; bytes(data) "
                                   "makes one");
        }
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        throw py::type_error(function +
                             "() takes ACIP text as str or a bytes-like object (bytes, "
                             "bytearray, memoryview), not " +
                             Py_TYPE(text.ptr())->tp_name);
    }
    ~HeldText()
    {
        if (held_) PyBuffer_Release(&view_);
    }
    HeldText(const HeldText&) = delete;
    HeldText& operator=(const HeldText&) = delete;

    std::string_view Bytes() const
    {
        if (!held_) return latin1_;
        return {static_cast<const char*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

private:
    py::object owner_;
    std::string_view latin1_;  // the characters of a str, in the bytes the form reads
    Py_buffer view_{};
    bool held_ = false;
};

// The text of bytes as the command line reads a file: UTF-16 and UTF-8 with a byte-order mark
// decoded into the ACIP they spell (into decoded), other bytes as they stand.
std::string_view TextOf(std::string_view bytes, std::string& decoded)
{
    const TextCoding coding = CodingOf(bytes.substr(0, kHeadBytes));
    if (coding == TextCoding::Plain) return bytes;
    TextDecoder decoder(coding);
    decoder.Decode(bytes, decoded);
    decoder.Finish(decoded);
    return decoded;
}

// What a conversion is given besides its text: the tables and the form of the text.
struct Settings {
    std::shared_ptr<const ClusterTables> tables;
    InputForm form = InputForm::Acip;
};

// The form that form names, "acip", "ewts" or "unicode"; ValueError for any other.
InputForm FormNamed(const std::string& form)
{
    const std::optional<InputForm> named = InputFormNamed(form);
    if (!named)
        throw py::value_error("form must be 'acip', 'ewts' or 'unicode', not '" + form + "'");
    return *named;
}

// The output of the format named of text, converted by converter with settings, as a str when
// the format is plain text, else bytes.
py::object Convert(const py::object& text, const std::string& format, const Settings& settings,
                   CConvertACIP& converter, Warnings& warnings, const std::string& function)
{
    const HeldText held(text, function, settings.form);
    std::string decoded, spelled, output;
    std::vector<Unknown> unknown;
    struct Read {
        std::uint64_t offset;
        std::string what;
    };
    std::vector<Read> reading;  // what reading the form found wrong
    std::string looksLike;
    std::string_view input;
    {
        const py::gil_scoped_release unlocked;
        input = TextOf(held.Bytes(), decoded);
        looksLike = LooksLikeFor(settings.form, input.substr(0, kHeadBytes));
        std::string_view acip = input;
        if (settings.form != InputForm::Acip) {
            spelled =
                SpelledInAcip(input, settings.form, [&](std::uint64_t at, std::string_view w) {
                    if (warnings.Collected()) reading.push_back({at, std::string(w)});
                });
            acip = spelled;
        }
        ConvertHooks hooks;
        if (warnings.Collected())
            hooks.unknownCluster = [&](std::int64_t offset, std::string_view cluster,
                                       std::int64_t length) {
                unknown.push_back({offset, cli::ShownCluster(cluster, length)});
            };
        const std::vector<std::string_view> formats = format == kDocument
                                                          ? std::vector<std::string_view>{}
                                                          : std::vector<std::string_view>{format};
        BufferDocuments documents = converter.ConvertBuffer(acip, formats, hooks);
        output = format == kDocument ? std::move(documents.rtf)
                                     : std::move(documents.outputs.at(format));
    }
    if (!looksLike.empty())
        warnings.Add("the text looks like " + looksLike + ", not " +
                         std::string(TitleOf(settings.form)) +
                         (settings.form == InputForm::Unicode ? "" : " text") +
                         "; it is converted as it stands",
                     py::reinterpret_borrow<py::object>(PyExc_UserWarning));
    cli::LineLocator lines(cli::LineLocator::InMemory{input});
    for (const Read& r : reading)
        warnings.Add(r.offset == kNoOffset
                         ? r.what
                         : Placed(lines.Locate(static_cast<std::int64_t>(r.offset)), true) + r.what,
                     py::reinterpret_borrow<py::object>(PyExc_UserWarning));
    if (!unknown.empty()) {
        // The clusters of a text spelled in ACIP are on the line of the text, not its column.
        const bool spelledAgain = settings.form != InputForm::Acip;
        cli::LineLocator locator(cli::LineLocator::InMemory{spelledAgain ? spelled : input});
        for (const Unknown& u : unknown)
            warnings.Add(Placed(locator.Locate(u.offset), !spelledAgain) + "unknown cluster '" +
                             u.shown + "'",
                         tableWarning);
    }
    if (format != kDocument && GivesText(OutputFormatNamed(format))) return py::str(output);
    return py::bytes(output);
}

// A conversion of the module's functions: the tables given (or the shipped ones) and the form,
// with this thread's converter for those tables.
py::object ConvertOnce(const py::object& text, const std::string& format, const py::object& tables,
                       const std::string& form, const py::object& warns,
                       const std::string& function)
{
    Warnings warnings(warns);
    const Settings settings{TablesFor(tables, warnings), FormNamed(form)};
    return Convert(text, format, settings, ConverterFor(settings.tables), warnings, function);
}

// A converter object: its tables and form given once, its converter its own (the syllables it
// has met kept from call to call), one conversion at a time.
class Converter {
public:
    Converter(const py::object& tables, const std::string& form, const py::object& warns)
    {
        Warnings warnings(warns);
        settings_ = {TablesFor(tables, warnings), FormNamed(form)};
        converter_ = std::make_unique<CConvertACIP>(settings_.tables);
        form_ = form;
    }
    py::object To(const py::object& text, const std::string& format, const py::object& warns,
                  const std::string& function)
    {
        Warnings warnings(warns);
        // Another thread's conversion ends first, without the interpreter lock held meanwhile.
        std::unique_lock<std::mutex> lock(busy_, std::try_to_lock);
        if (!lock.owns_lock()) {
            const py::gil_scoped_release unlocked;
            lock.lock();
        }
        return Convert(text, format, settings_, *converter_, warnings, function);
    }
    const std::string& Form() const { return form_; }

private:
    Settings settings_;
    std::string form_;
    std::unique_ptr<CConvertACIP> converter_;
    std::mutex busy_;
};

bool IsFormat(const std::string& name)
{
    for (const OutputFormat* format : OutputFormats())
        if (format->name == name) return true;
    return false;
}

// A file name for the core, where "-" names the file "-", not a standard stream.
std::string FileName(const std::filesystem::path& path)
{
    return path.string() == kStandardStreamName ? "./-" : path.string();
}

void ConvertFile(const std::filesystem::path& inputPath, const std::filesystem::path& outputPath,
                 const std::string& to, const py::object& tables, const py::object& form,
                 const py::object& warns)
{
    // None: the form that the file's text is recognised as, as by the command line.
    const std::optional<InputForm> given =
        form.is_none() ? std::nullopt : std::optional<InputForm>(FormNamed(py::str(form)));
    Warnings warnings(warns);
    if (to != kDocument && !IsFormat(to)) {
        std::string names = "'" + std::string(kDocument) + "'";
        for (const OutputFormat* format : OutputFormats())
            names += ", '" + std::string(format->name) + "'";
        throw py::value_error("to must be one of FORMATS (" + names + "), not '" + to + "'");
    }
    const auto loaded = TablesFor(tables, warnings);
    const std::string input = FileName(inputPath), output = FileName(outputPath);
    std::vector<Unknown> unknown;
    std::vector<cli::LineLocator::Position> positions;
    std::vector<std::string> reading;  // what reading the file's form found wrong, placed
    InputText text;
    {
        const py::gil_scoped_release unlocked;
        // Compressed and encoded inputs are read as the text they hold, and EWTS and Unicode
        // Tibetan as the ACIP they spell, as by the command line.
        cli::LineLocator textLines;
        const bool collected = warnings.Collected();
        text = OpenInputText(
            input, given,
            {[&](std::uint64_t offset, std::string_view what) {
                 if (!collected) return;
                 reading.push_back(
                     (offset == kNoOffset
                          ? std::string()
                          : Placed(textLines.Locate(static_cast<std::int64_t>(offset)), true)) +
                     std::string(what));
             },
             [&textLines](std::string_view bytes) { textLines.Feed(bytes); }});
        ConvertHooks hooks;
        cli::LineLocator locator;
        if (warnings.Collected()) {
            hooks.inputRead = [&locator](std::string_view bytes) { locator.Feed(bytes); };
            hooks.unknownCluster = [&](std::int64_t offset, std::string_view cluster,
                                       std::int64_t length) {
                unknown.push_back({offset, cli::ShownCluster(cluster, length)});
                positions.push_back(locator.Locate(offset));
            };
        }
        CConvertACIP converter(loaded);
        try {
            if (to == kDocument)
                converter.ConvertFile(text.path, output, hooks);
            else
                converter.ConvertFile(text.path, "", hooks, {{to, output}});
        } catch (const FileError& error) {
            // A decoded input's errors name the input, not the scratch file of its text.
            if (!text.scratch || error.Path() != text.path) throw;
            std::string message = error.what();
            for (std::size_t at; (at = message.find(text.path)) != std::string::npos;)
                message.replace(at, text.path.size(), input);
            throw FileError(message, input, error.Error());
        }
    }
    const py::object userWarning = py::reinterpret_borrow<py::object>(PyExc_UserWarning);
    if (text.guessed)
        warnings.Add("'" + input + "' holds " + std::string(TitleOf(text.form)) +
                         ", read as such (form='acip' reads it as ACIP)",
                     userWarning);
    if (!text.looksLike.empty())
        warnings.Add(LooksLikeWarning(input, text.form, text.looksLike), userWarning);
    for (const std::string& warning : reading) warnings.Add(warning, userWarning);
    // The clusters of a text spelled in ACIP are on the line of the text, not its column.
    for (std::size_t i = 0; i < unknown.size(); ++i)
        warnings.Add(Placed(positions[i], text.form == InputForm::Acip) + "unknown cluster '" +
                         unknown[i].shown + "'",
                     tableWarning);
}

// The docstring of the function that makes format's output, or of the converter's method
// (method), beginning with its signature, with an example of what it gives.
std::string FormatDoc(const std::string& function, const OutputFormat& format, bool method)
{
    const std::string name(format.name);
    const bool text = GivesText(format);
    constexpr std::string_view kExample = "BKRA SHIS BDE LEGS,";
    const std::string made =
        ConverterFor(ShippedTables()).ConvertBuffer(kExample, {format.name}).outputs.at(name);
    const std::string call = method ? "acip2rtf.Converter()." : "acip2rtf.";
    const std::string example =
        text ? "    >>> " + call + function + "(\"" + std::string(kExample) + "\")\n    " +
                   py::repr(py::str(made)).cast<std::string>() + "\n"
             : "    >>> " + call + function + "(b\"" + std::string(kExample) + "\")[:6]\n    " +
                   py::repr(py::bytes(made.substr(0, 6))).cast<std::string>() + "\n";
    const std::string signature =
        method ? function + "(self, text, /, warns=None)\n--\n\n"
               : function + "(text, /, *, tables=None, form='acip', warns=None)\n--\n\n";
    return signature + "The text as acip2rtf --" + name +
           " writes it: " + std::string(format.summary) + ". Returns " + (text ? "str" : "bytes") +
           "; takes what to_rtf takes.\n\n" + example;
}

// The docstring of to_rtf, or of the converter's method.
std::string RtfDoc(bool method)
{
    const std::string signature =
        method ? "to_rtf(self, text, /, warns=None)\n--\n\n"
               : "to_rtf(text, /, *, tables=None, form='acip', warns=None)\n--\n\n";
    const std::string call = method ? "acip2rtf.Converter()." : "acip2rtf.";
    return signature +
           "The RTF document of the text, byte for byte what acip2rtf writes, as bytes. Text "
           "of ACIP is a str of ASCII or Latin-1 characters, or a bytes-like object whose bytes "
           "lie in one block (bytes, bytearray, a contiguous memoryview); text of EWTS or "
           "Unicode (form='ewts', 'unicode') a str, or its UTF-8 bytes. Bytes in UTF-16 or "
           "UTF-8 with a byte-order mark are read as the text they spell, as acip2rtf reads a "
           "file. warns=[] collects the warnings of the call: each cluster that no table knows, "
           "what reading the form finds wrong, at its line and column.\n\n"
           "    >>> " +
           call +
           "to_rtf(\"KA\")[:6]\n"
           "    b'{\\\\rtf1'\n"
           "    >>> warns = []\n"
           "    >>> _ = " +
           call +
           "to_rtf(\"KA QQ\", warns=warns)\n"
           "    >>> warns\n"
           "    [\"line 1, column 4: unknown cluster 'QQ'\"]\n";
}

}  // namespace

}  // namespace acip::python

PYBIND11_MODULE(acip2rtf, module)
{
    using namespace acip::python;
    // Each docstring begins with the signature that inspect.signature reads.
    py::options options;
    options.disable_function_signatures();

    module.doc() =
        "Converts Tibetan text typed in the ACIP transliteration scheme into RTF documents set in "
        "the Tibetan glyph fonts Zhonkar, Zhonmig and ZhonkarPlus, and into every other output "
        "of the command line acip2rtf: to_rtf, and to_unicode, to_unicode_rtf ... (one for each "
        "name of FORMATS but 'rtf').\n\n"
        "    >>> import acip2rtf\n"
        "    >>> acip2rtf.to_unicode(\"BKRA SHIS BDE LEGS,\")\n"
        "    '\u0f56\u0f40\u0fb2\u0f0b\u0f64\u0f72\u0f66\u0f0b\u0f56\u0f51\u0f7a\u0f0b"
        "\u0f63\u0f7a\u0f42\u0f66\u0f0d\\n'\n\n"
        "tables=None uses the cluster tables shipped with the module; tables='DIR' reads "
        "Prefix.txt, Sanskrit.txt, Xtras.txt and Suffix.txt from DIR, as acip2rtf --tables "
        "does: a table that can't be used or looks like no table is a TableWarning, and the "
        "conversion goes on without its clusters. warns=[] collects the warnings of a call "
        "instead, with one for each cluster that no table knows. File errors raise OSError "
        "(FileNotFoundError and the like) naming the file.";
    module.attr("__version__") = ACIP_VERSION;
    tableWarning = py::reinterpret_steal<py::object>(
        PyErr_NewExceptionWithDoc("acip2rtf.TableWarning",
                                  "A table that can't be used, or looks like no table: the "
                                  "conversion goes on without what it lacks.",
                                  PyExc_UserWarning, nullptr));
    module.attr("TableWarning") = tableWarning;

    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) std::rethrow_exception(pending);
        } catch (const acip::FileError& error) {
            RaiseOSError(error);
        } catch (const acip::InputError& error) {
            PyErr_SetString(PyExc_OSError, error.what());
        }
    });

    // The outputs by name: the document, then the registry's formats.
    py::list names;
    names.append(std::string(kDocument));
    for (const acip::OutputFormat* format : acip::OutputFormats())
        names.append(std::string(format->name));
    module.attr("FORMATS") = py::tuple(names);

    // The module's functions, one for each output, and the converter's methods of the same
    // names: to_rtf, then to_NAME for each format of the registry.
    struct Output {
        std::string format, function;
        const char* doc;  // the function's; the method's is the same but for its first lines
        const char* methodDoc;
    };
    static std::deque<std::string> kept;  // pybind11 keeps the pointers to names and docs
    const auto keep = [](std::string text) { return kept.emplace_back(std::move(text)).c_str(); };
    std::vector<Output> outputs{
        {std::string(kDocument), "to_rtf", keep(RtfDoc(false)), keep(RtfDoc(true))}};
    for (const acip::OutputFormat* format : acip::OutputFormats()) {
        const std::string function = FunctionOf(*format);
        outputs.push_back({std::string(format->name), function,
                           keep(FormatDoc(function, *format, false)),
                           keep(FormatDoc(function, *format, true))});
    }
    for (const Output& output : outputs) {
        module.def(
            keep(output.function),
            [output](const py::object& text, const py::object& tables, const std::string& form,
                     const py::object& warns) {
                return ConvertOnce(text, output.format, tables, form, warns, output.function);
            },
            py::arg("text"), py::pos_only(), py::kw_only(), py::arg("tables") = py::none(),
            py::arg("form") = "acip", py::arg("warns") = py::none(), output.doc);
    }

    py::class_<Converter> converter(
        module, "Converter",
        "Converter(*, tables=None, form='acip', warns=None)\n--\n\n"
        "A converter whose tables and input form are given once, as pyewts' converter is made "
        "once: its to_rtf, to_unicode ... (one for each name of FORMATS) convert a text each, "
        "the syllables met kept from one call to the next. tables=None uses the shipped tables, "
        "tables='DIR' those of DIR (see the module's help); form is the form of the texts, "
        "'acip', 'ewts' (THL's Extended Wylie) or 'unicode' (Unicode Tibetan), a str of EWTS or "
        "Unicode being its characters, bytes their UTF-8; warns=[] collects the warnings of "
        "the tables. One object converts one text at a time; threads wait for each other.\n\n"
        "    >>> wylie = acip2rtf.Converter(form=\"ewts\")\n"
        "    >>> wylie.to_acip(\"bkra shis bde legs/\")\n"
        "    'BKRA SHIS BDE LEGS,\\n'\n");
    converter.def(py::init<const py::object&, const std::string&, const py::object&>(),
                  py::kw_only(), py::arg("tables") = py::none(), py::arg("form") = "acip",
                  py::arg("warns") = py::none());
    converter.def_property_readonly("form", &Converter::Form,
                                    "The form of the texts: 'acip', 'ewts' or 'unicode'.");
    for (const Output& output : outputs) {
        converter.def(
            keep(output.function),
            [output](Converter& self, const py::object& text, const py::object& warns) {
                return self.To(text, output.format, warns, output.function);
            },
            py::arg("text"), py::arg("warns") = py::none(), output.methodDoc);
    }

    module.def("convert_file", &ConvertFile, py::arg("input"), py::arg("output"), py::kw_only(),
               py::arg("to") = std::string(kDocument), py::arg("tables") = py::none(),
               py::arg("form") = py::none(), py::arg("warns") = py::none(),
               "convert_file(input, output, *, to='rtf', tables=None, form=None, "
               "warns=None)\n--\n\n"
               "Converts the file input into output, the RTF document, or with to= the "
               "output of another of FORMATS ('unicode': the UTF-8 text ...). As acip2rtf "
               "does: a name ending in .gz is read as the text it holds, UTF-16 and marked "
               "UTF-8 as the text they spell; form is the form of its text, 'acip', 'ewts' or "
               "'unicode', and None (the default) recognises a file of Unicode Tibetan or EWTS, "
               "with a warning that says so; the output is replaced only when complete, and "
               "one that names the input is refused. input and output are str, bytes or "
               "os.PathLike.\n\n"
               "    >>> acip2rtf.convert_file(\"text.acp\", \"text.txt\", to=\"unicode\")"
               "  # doctest: +SKIP\n");
}
