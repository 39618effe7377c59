// The Python module acip2rtf: conversions in memory and of files, with the shipped tables
// built in or the tables of a folder. File errors become OSError (FileNotFoundError and the
// like) naming the file; conversions release the interpreter lock, so threads convert at once.

#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/ClusterTable.h"
#include "engine/ConvertACIP.h"
#include "engine/ShippedTables.h"
#include "platform/FileStream.h"

namespace py = pybind11;

namespace acip::python {

namespace {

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

// The shipped tables for None and for a folder that holds them unchanged, else the four tables
// of the folder named by tables, parsed; a table
// file that can't be read is an error here, not the warning of the command line, and one that
// looks like no table file is a UserWarning naming it.
std::shared_ptr<const ClusterTables> TablesFor(const py::object& tables)
{
    if (tables.is_none()) return ShippedTables();
    const std::filesystem::path folder = FolderOf(tables);
    if (auto shipped = ShippedTablesIn(folder.string())) return shipped;
    std::string texts[4];
    std::string_view views[4];
    for (int i = 0; i < 4; ++i) {
        const std::string path = (folder / ClusterTables::kFileNames[i]).string();
        texts[i] = ReadSmallFile(path, kMaxTableBytes);
        views[i] = texts[i];
        const std::string problem = TableTextProblem(texts[i]);
        if (!problem.empty() &&
            PyErr_WarnEx(PyExc_UserWarning,
                         ("table '" + path + "': " + problem + "; it is used as it stands").c_str(),
                         1) != 0)
            throw py::error_already_set();  // warnings made errors (-W error)
    }
    return ClusterTables::Parse(views);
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
        exception = py::handle(PyExc_OSError)(
            error.Error(), std::generic_category().message(error.Error()), filename);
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

BufferDocuments Convert(std::string_view input, const std::vector<std::string_view>& formats,
                        const py::object& tables)
{
    const auto loaded = TablesFor(tables);
    const py::gil_scoped_release unlocked;
    return ConverterFor(loaded).ConvertBuffer(input, formats);
}

// The bytes of a buffer object, held for as long as the object lives: a bytearray can't be
// resized meanwhile, so that a conversion may read them without the interpreter lock. Only a
// buffer whose bytes lie in one block is taken: the bytes of a strided view (memoryview[::2],
// [::-1]) are not where its start and length say.
class HeldBytes {
public:
    explicit HeldBytes(const py::object& data, const char* function)
    {
        if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) == 0) return;
        if (!PyErr_ExceptionMatches(PyExc_BufferError)) throw py::error_already_set();
        PyErr_Clear();
        throw py::buffer_error(std::string(function) +
                               "() needs the bytes in one block (bytes, bytearray, a contiguous "
                               "memoryview), not a strided view; bytes(data) makes one");
    }
    ~HeldBytes() { PyBuffer_Release(&view_); }
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    std::string_view Bytes() const
    {
        return {static_cast<const char*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

private:
    Py_buffer view_{};
};

py::bytes ToRtf(const py::object& data, const py::object& tables)
{
    const HeldBytes bytes(data, "to_rtf");
    return py::bytes(Convert(bytes.Bytes(), {}, tables).rtf);
}

py::str ToUnicode(const py::object& text, const py::object& tables)
{
    // ACIP text is 8-bit: a str is taken as the bytes of its Latin-1 code points.
    const py::object data = py::isinstance<py::str>(text) ? text.attr("encode")("latin-1") : text;
    const HeldBytes bytes(data, "to_unicode");
    return py::str(Convert(bytes.Bytes(), {"unicode"}, tables).outputs.at("unicode"));
}

void ConvertFile(const std::filesystem::path& input, const std::filesystem::path& output,
                 bool unicode, const py::object& tables)
{
    const auto loaded = TablesFor(tables);
    const py::gil_scoped_release unlocked;
    CConvertACIP converter(loaded);
    if (!unicode) {
        converter.ConvertFile(input.string(), output.string());
        return;
    }
    // The Unicode text alone: converted in memory, then written as a document is, replacing
    // the output only when complete.
    std::string bytes = FileStream(input.string(), fmOpenRead | fmShareDenyNone).ReadAll();
    RefuseOutputOverInput(input.string(), output.string());
    const std::string text = converter.ConvertBuffer(bytes, {"unicode"}).outputs.at("unicode");
    bytes.clear();
    FileStream target(output.string(), fmCreate);
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t n = std::min<std::size_t>(text.size() - done, INT_MAX);
        target.Write(text.data() + done, static_cast<std::int32_t>(n));
        done += n;
    }
    target.Commit();
}

}  // namespace

}  // namespace acip::python

PYBIND11_MODULE(acip2rtf, module)
{
    using namespace acip::python;
    module.doc() =
        "Converts Tibetan text typed in the ACIP transliteration scheme into RTF documents set in "
        "the Tibetan glyph fonts Zhonkar, Zhonmig and ZhonkarPlus, or into Unicode Tibetan.\n\n"
        "tables=None uses the cluster tables shipped with the module; tables='DIR' reads "
        "Prefix.txt, Sanskrit.txt, Xtras.txt and Suffix.txt from DIR. File errors raise OSError "
        "(FileNotFoundError and the like) naming the file.";
    module.attr("__version__") = ACIP_VERSION;

    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) std::rethrow_exception(pending);
        } catch (const acip::FileError& error) {
            RaiseOSError(error);
        }
    });

    module.def("to_rtf", &ToRtf, py::arg("data"), py::kw_only(), py::arg("tables") = py::none(),
               "The RTF document of the ACIP text data (bytes, bytearray or another buffer whose "
               "bytes lie in one block), byte for byte what acip2rtf writes.");
    module.def("to_unicode", &ToUnicode, py::arg("text"), py::kw_only(),
               py::arg("tables") = py::none(),
               "The ACIP text as Unicode Tibetan, as acip2rtf --unicode writes it. A str is taken "
               "as the bytes of its Latin-1 characters.");
    module.def("convert_file", &ConvertFile, py::arg("input"), py::arg("output"),
               py::arg("unicode") = false, py::kw_only(), py::arg("tables") = py::none(),
               "Converts the ACIP file input into the RTF document output, or with unicode=True "
               "into its Unicode text (UTF-8). The output is replaced only when complete; an "
               "output that names the input is refused.");
}
