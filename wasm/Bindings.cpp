// The C functions that the JavaScript package calls (npm/index.js): the outputs there are, a
// conversion in memory with the shipped tables of text in ACIP, EWTS or Unicode Tibetan, its
// outputs asked for by name, the clusters that no table knows and what reading the text's form
// found wrong, with their lines and columns, and what an output could not write as it stands.
// Every call into the core from JavaScript is here.
//
// A conversion's results stay in the module's memory until acip_free: JavaScript copies what it
// needs out of them first. Progress goes to the module's onProgress function, when it has one.

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/acip2rtf/Warnings.h"
#include "engine/ConvertACIP.h"
#include "engine/ShippedTables.h"
#include "outputs/Registry.h"
#include "translit/Translit.h"

// Hands the bytes read so far and the input's size to Module.onProgress.
EM_JS(void, acip_report_progress, (double done, double size), {
    if (Module.onProgress) Module.onProgress(done, size);
});

namespace {

// The outputs that can be asked for by name: the glyph document, and every format of the
// registry (outputs/Registry.h). An output is text, which JavaScript gets as UTF-16 (it makes a
// string of that about four times as fast as of UTF-8), when its format reads the document's
// plain text; the others are documents, whose bytes it gets.
struct Output {
    std::string name;
    bool text;
};

const std::vector<Output>& Outputs()
{
    static const std::vector<Output> outputs = [] {
        std::vector<Output> all{{"rtf", false}};
        for (const acip::OutputFormat* format : acip::OutputFormats())
            all.push_back(
                {std::string(format->name), format->reads == acip::GlyphTextReader::Output::Text});
        return all;
    }();
    return outputs;
}

const Output* OutputNamed(std::string_view name)
{
    for (const Output& output : Outputs())
        if (output.name == name) return &output;
    return nullptr;
}

// How a conversion ended, as acip_status gives it.
enum Status : int {
    kConverted = 0,
    kOutOfMemory = 1,
    kFailed = 2,
    kUnknownOutput = 3,
    kUnknownForm = 4,
    kUnreadable = 5,  // the text can't be read in its form (UTF-16 for Unicode)
};

// The numbers of one unknown cluster, as JavaScript reads them: offset, length in bytes, line,
// column (from 1, in bytes), and how many of its bytes acip_clusters holds for it. Of a text read
// in another form than ACIP, the offset and column are -1: the cluster is one of the ACIP that
// spells the text, on the line of the text that it spells.
constexpr int kWarningFields = 5;
// The numbers of what reading the text's form found wrong: offset, line, column; -1 each when
// no byte of the text is known.
constexpr int kFormWarningFields = 3;

// One output of a conversion: a document's bytes, or text in UTF-16.
struct Document {
    std::string bytes;
    std::u16string text;
};

struct Conversion {
    Status status = kConverted;
    std::string message;                     // what went wrong, when status is not kConverted
    std::vector<Document> outputs;           // for each name asked for, in its order
    std::vector<double> warnings;            // kWarningFields numbers for each cluster kept
    std::string clusters;                    // the bytes kept of each cluster, one after another
    double warningCount = 0;                 // every cluster reported, kept or not
    std::vector<double> formWarnings;        // kFormWarningFields numbers for each kept
    std::vector<std::string> formWhat;       // what each of those is
    double formWarningCount = 0;             // every one reported, kept or not
    std::vector<std::string> outputFormats;  // the output of each that an output told, kept
    std::vector<std::string> outputWhat;     // and what it could not write as it stands
    double outputWarningCount = 0;           // every one told, kept or not
};

// The converter lives as long as the module: the syllables of one conversion are written from
// its cache in the next. Every conversion starts from the same state; the cache only saves work.
acip::CConvertACIP& Converter()
{
    static acip::CConvertACIP converter(acip::ShippedTables());
    return converter;
}

// The UTF-8 text as UTF-16 (little-endian, as the module's memory is). The core writes valid
// UTF-8; a byte that starts no character would stand for U+FFFD.
std::u16string Utf16Of(std::string_view utf8)
{
    std::u16string text(utf8.size(), u'\0');  // never more units than bytes
    const auto* from = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = from + utf8.size();
    char16_t* to = text.data();
    while (from < end) {
        const unsigned lead = *from;
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead < 0x80) {
            *to++ = static_cast<char16_t>(lead);
        } else if ((lead & 0xC0) == 0x80 || end - from < length) {
            *to++ = u'\uFFFD';
            ++from;
            continue;
        } else {
            char32_t point = lead & (0x7F >> length);
            for (int i = 1; i < length; ++i) point = point << 6 | (from[i] & 0x3F);
            if (point < 0x10000) {
                *to++ = static_cast<char16_t>(point);
            } else {
                *to++ = static_cast<char16_t>(0xD7C0 + (point >> 10));
                *to++ = static_cast<char16_t>(0xDC00 | (point & 0x3FF));
            }
        }
        from += length;
    }
    text.resize(static_cast<std::size_t>(to - text.data()));
    return text;
}

// The ACIP that spells text of the form named, with what reading it finds wrong kept in
// conversion; false, with the status set, when there is no such form or the text can't be read.
bool SpellInAcip(Conversion& conversion, std::string_view text, std::string_view form,
                 double maxWarnings, std::string& acip)
{
    struct Found {
        std::uint64_t offset;
        std::string what;
    };
    std::vector<Found> found;
    const acip::translit::WarningSink warn = [&](std::uint64_t offset, std::string_view what) {
        ++conversion.formWarningCount;
        if (static_cast<double>(found.size()) < maxWarnings)
            found.push_back({offset, std::string(what)});
    };
    try {
        if (form == "ewts")
            acip = acip::translit::EwtsToAcipText(text, warn);
        else if (form == "unicode")
            acip = acip::translit::UnicodeToAcipText(text, warn);
        else {
            conversion.status = kUnknownForm;
            conversion.message = form;
            return false;
        }
    } catch (const acip::translit::EncodingError& error) {
        conversion.status = kUnreadable;
        conversion.message = error.what();
        return false;
    }
    acip::cli::LineLocator locator(acip::cli::LineLocator::InMemory{text});
    for (Found& f : found) {
        const bool placed = f.offset != acip::translit::kNoOffset;
        const acip::cli::LineLocator::Position at =
            placed ? locator.Locate(static_cast<std::int64_t>(f.offset))
                   : acip::cli::LineLocator::Position{};
        for (double field : {placed ? static_cast<double>(f.offset) : -1.0,
                             placed ? static_cast<double>(at.line) : -1.0,
                             placed ? static_cast<double>(at.column) : -1.0})
            conversion.formWarnings.push_back(field);
        conversion.formWhat.push_back(std::move(f.what));
    }
    return true;
}

void Convert(Conversion& conversion, std::string_view input, std::string_view names,
             double maxWarnings, std::string_view form)
{
    std::vector<const Output*> asked;
    std::vector<std::string_view> formats;  // asked of the registry
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        const Output* output = OutputNamed(name);
        if (output == nullptr) {
            conversion.status = kUnknownOutput;
            conversion.message = name;
            return;
        }
        if (std::find(asked.begin(), asked.end(), output) != asked.end()) continue;
        asked.push_back(output);
        if (output->name != "rtf") formats.push_back(output->name);
    }

    struct Kept {
        std::int64_t offset, length;
        std::size_t bytes;
    };
    std::vector<Kept> kept;
    acip::ConvertHooks hooks;
    hooks.unknownCluster = [&](std::int64_t offset, std::string_view cluster, std::int64_t length) {
        ++conversion.warningCount;
        if (static_cast<double>(kept.size()) >= maxWarnings) return;
        const std::string_view shown = cluster.substr(0, acip::cli::kShownBytes);
        kept.push_back({offset, length, shown.size()});
        conversion.clusters.append(shown);
    };
    // A report at most every 1/256 of the input and at its end: enough for a progress bar,
    // few enough calls into JavaScript not to slow the conversion.
    double nextReport = 0;
    hooks.progress = [&](std::int64_t done, std::int64_t size) {
        if (static_cast<double>(done) < nextReport && done != size) return;
        nextReport = static_cast<double>(done) + static_cast<double>(size) / 256;
        acip_report_progress(static_cast<double>(done), static_cast<double>(size));
    };

    hooks.outputWarning = [&](std::string_view format, std::string_view what) {
        ++conversion.outputWarningCount;
        if (static_cast<double>(conversion.outputWhat.size()) >= maxWarnings) return;
        conversion.outputFormats.emplace_back(format);
        conversion.outputWhat.emplace_back(what);
    };
    // Text of another form is converted as the ACIP that spells it, which keeps its lines.
    std::string spelled;
    const bool acipGiven = form == "acip";
    if (!acipGiven) {
        if (!SpellInAcip(conversion, input, form, maxWarnings, spelled)) return;
        input = spelled;
    }
    acip::BufferDocuments documents = Converter().ConvertBuffer(input, formats, hooks);
    for (const Output* output : asked) {
        std::string& made = output->name == "rtf" ? documents.rtf : documents.outputs[output->name];
        Document& document = conversion.outputs.emplace_back();
        if (output->text) {
            document.text = Utf16Of(made);
            std::string().swap(made);
        } else {
            document.bytes = std::move(made);
        }
    }

    acip::cli::LineLocator locator(acip::cli::LineLocator::InMemory{input});
    conversion.warnings.reserve(kept.size() * kWarningFields);
    for (const Kept& cluster : kept) {
        const acip::cli::LineLocator::Position at = locator.Locate(cluster.offset);
        for (double field : {acipGiven ? static_cast<double>(cluster.offset) : -1.0,
                             static_cast<double>(cluster.length), static_cast<double>(at.line),
                             acipGiven ? static_cast<double>(at.column) : -1.0,
                             static_cast<double>(cluster.bytes)})
            conversion.warnings.push_back(field);
    }
}

}  // namespace

extern "C" {

// The outputs there are, as "NAME KIND,NAME KIND..." in the order of Outputs(), each KIND
// "text" or "bytes".
EMSCRIPTEN_KEEPALIVE const char* acip_outputs()
{
    static const std::string list = [] {
        std::string names;
        for (const Output& output : Outputs()) {
            if (!names.empty()) names += ',';
            names.append(output.name).append(output.text ? " text" : " bytes");
        }
        return names;
    }();
    return list.c_str();
}

// Converts size bytes of text at input, in the form named by form ("acip", "ewts" or
// "unicode"), into the outputs named, comma-separated, in outputs (each once, in the order first
// named), keeping the first maxWarnings unknown clusters and as many of what reading the form
// found wrong. Never null, whatever happened: acip_status tells.
EMSCRIPTEN_KEEPALIVE Conversion* acip_convert(const char* input, std::size_t size,
                                              const char* outputs, double maxWarnings,
                                              const char* form)
{
    auto conversion = std::make_unique<Conversion>();
    try {
        Convert(*conversion, std::string_view(input, size), outputs, maxWarnings, form);
    } catch (const std::bad_alloc&) {
        *conversion = Conversion{};
        conversion->status = kOutOfMemory;
    } catch (const std::exception& error) {
        *conversion = Conversion{};
        conversion->status = kFailed;
        conversion->message = error.what();
    }
    return conversion.release();
}

EMSCRIPTEN_KEEPALIVE int acip_status(const Conversion* conversion)
{
    return conversion->status;
}

EMSCRIPTEN_KEEPALIVE const char* acip_message(const Conversion* conversion)
{
    return conversion->message.c_str();
}

// The output of the index-th name asked for: its bytes, or its text's UTF-16 units.
EMSCRIPTEN_KEEPALIVE const void* acip_output(const Conversion* conversion, std::size_t index)
{
    const Document& document = conversion->outputs[index];
    return document.text.empty() ? static_cast<const void*>(document.bytes.data())
                                 : static_cast<const void*>(document.text.data());
}

// The size of that output in bytes.
EMSCRIPTEN_KEEPALIVE std::size_t acip_output_size(const Conversion* conversion, std::size_t index)
{
    const Document& document = conversion->outputs[index];
    return document.bytes.size() + document.text.size() * sizeof(char16_t);
}

// The clusters kept: kWarningFields numbers each, acip_kept_warnings of them.
EMSCRIPTEN_KEEPALIVE const double* acip_warnings(const Conversion* conversion)
{
    return conversion->warnings.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t acip_kept_warnings(const Conversion* conversion)
{
    return conversion->warnings.size() / kWarningFields;
}

EMSCRIPTEN_KEEPALIVE double acip_warning_count(const Conversion* conversion)
{
    return conversion->warningCount;
}

// The bytes kept of every cluster, one after another, as the fifth numbers count them.
EMSCRIPTEN_KEEPALIVE const char* acip_clusters(const Conversion* conversion)
{
    return conversion->clusters.data();
}

// What reading the text's form found wrong: kFormWarningFields numbers each, and the text of
// each by its index.
EMSCRIPTEN_KEEPALIVE const double* acip_form_warnings(const Conversion* conversion)
{
    return conversion->formWarnings.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t acip_kept_form_warnings(const Conversion* conversion)
{
    return conversion->formWarnings.size() / kFormWarningFields;
}

EMSCRIPTEN_KEEPALIVE const char* acip_form_warning_text(const Conversion* conversion,
                                                        std::size_t index)
{
    return conversion->formWhat[index].c_str();
}

EMSCRIPTEN_KEEPALIVE double acip_form_warning_count(const Conversion* conversion)
{
    return conversion->formWarningCount;
}

// What outputs could not write as they stand: the output and the text of each, by its index.
EMSCRIPTEN_KEEPALIVE std::size_t acip_kept_output_warnings(const Conversion* conversion)
{
    return conversion->outputWhat.size();
}

EMSCRIPTEN_KEEPALIVE const char* acip_output_warning_format(const Conversion* conversion,
                                                            std::size_t index)
{
    return conversion->outputFormats[index].c_str();
}

EMSCRIPTEN_KEEPALIVE const char* acip_output_warning_text(const Conversion* conversion,
                                                          std::size_t index)
{
    return conversion->outputWhat[index].c_str();
}

EMSCRIPTEN_KEEPALIVE double acip_output_warning_count(const Conversion* conversion)
{
    return conversion->outputWarningCount;
}

EMSCRIPTEN_KEEPALIVE void acip_free(Conversion* conversion)
{
    delete conversion;
}

// The line and column of the byte at offset in size bytes of text, as warnings give them,
// into position[0] and position[1].
EMSCRIPTEN_KEEPALIVE void acip_locate(const char* text, std::size_t size, double offset,
                                      double* position)
{
    acip::cli::LineLocator locator(acip::cli::LineLocator::InMemory{std::string_view(text, size)});
    const acip::cli::LineLocator::Position at = locator.Locate(static_cast<std::int64_t>(offset));
    position[0] = static_cast<double>(at.line);
    position[1] = static_cast<double>(at.column);
}

}  // extern "C"
