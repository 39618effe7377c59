// The C functions that the JavaScript package calls (npm/index.js): a conversion in memory with
// the shipped tables, its outputs asked for by name, the clusters that no table knows with their
// lines and columns. Every call into the core from JavaScript is in this file.
//
// A conversion's results stay in the module's memory until acip_free: JavaScript copies what it
// needs out of them first. Progress goes to the module's onProgress function, when it has one.

#include <emscripten.h>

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

// Hands the bytes read so far and the input's size to Module.onProgress.
EM_JS(void, acip_report_progress, (double done, double size), {
    if (Module.onProgress) Module.onProgress(done, size);
});

namespace {

// How a conversion ended, as acip_status gives it.
enum Status : int { kConverted = 0, kOutOfMemory = 1, kFailed = 2, kUnknownOutput = 3 };

// The numbers of one unknown cluster, as JavaScript reads them: offset, length in bytes, line,
// column (from 1, in bytes), and how many of its bytes acip_clusters holds for it.
constexpr int kWarningFields = 5;

struct Conversion {
    Status status = kConverted;
    std::string message;  // what went wrong, when status is not kConverted
    std::vector<std::string> names;
    std::vector<std::string> outputs;  // for each name, its document
    std::vector<double> warnings;      // kWarningFields numbers for each cluster kept
    std::string clusters;              // the bytes kept of each cluster, one after another
    double warningCount = 0;           // every cluster reported, kept or not
};

// The converter lives as long as the module: the syllables of one conversion are written from
// its cache in the next. Every conversion starts from the same state; the cache only saves work.
acip::CConvertACIP& Converter()
{
    static acip::CConvertACIP converter(acip::ShippedTables());
    return converter;
}

std::vector<std::string> SplitNames(std::string_view list)
{
    std::vector<std::string> names;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        names.emplace_back(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return names;
}

// The outputs that can be asked for by name: what the core is asked for, where it puts it.
struct Output {
    std::string_view name;
    bool acip::BufferRequest::*request;  // null: always made
    std::string acip::BufferDocuments::*document;
};
constexpr Output kOutputs[] = {
    {"rtf", nullptr, &acip::BufferDocuments::rtf},
    {"unicode", &acip::BufferRequest::unicodeText, &acip::BufferDocuments::unicodeText},
    {"unicode-rtf", &acip::BufferRequest::unicodeRtf, &acip::BufferDocuments::unicodeRtf},
};

const Output* OutputNamed(std::string_view name)
{
    for (const Output& output : kOutputs)
        if (output.name == name) return &output;
    return nullptr;
}

void Convert(Conversion& conversion, std::string_view input, double maxWarnings)
{
    std::vector<const Output*> asked;
    acip::BufferRequest request;
    for (const std::string& name : conversion.names) {
        const Output* output = OutputNamed(name);
        if (output == nullptr) {
            conversion.status = kUnknownOutput;
            conversion.message = name;
            return;
        }
        if (output->request != nullptr) request.*output->request = true;
        asked.push_back(output);
    }

    struct Kept {
        std::int64_t offset, length;
        std::size_t bytes;
    };
    std::vector<Kept> kept;
    acip::ConvertHooks hooks;
    hooks.unknownCluster = [&](std::int64_t offset, std::string_view cluster,
                               std::int64_t length) {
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

    acip::BufferDocuments documents = Converter().ConvertBuffer(input, request, hooks);
    for (const Output* output : asked)
        conversion.outputs.push_back(std::move(documents.*output->document));

    acip::cli::LineLocator locator(acip::cli::LineLocator::InMemory{input});
    conversion.warnings.reserve(kept.size() * kWarningFields);
    for (const Kept& cluster : kept) {
        const acip::cli::LineLocator::Position at = locator.Locate(cluster.offset);
        for (double field : {static_cast<double>(cluster.offset),
                             static_cast<double>(cluster.length), static_cast<double>(at.line),
                             static_cast<double>(at.column), static_cast<double>(cluster.bytes)})
            conversion.warnings.push_back(field);
    }
}

}  // namespace

extern "C" {

// Converts size bytes of ACIP text at input into the outputs named, comma-separated, in
// outputs ("rtf", "unicode", "unicode-rtf"), keeping the first maxWarnings unknown clusters.
// Never null, whatever happened: acip_status tells.
EMSCRIPTEN_KEEPALIVE Conversion* acip_convert(const char* input, std::size_t size,
                                              const char* outputs, double maxWarnings)
{
    auto conversion = std::make_unique<Conversion>();
    try {
        conversion->names = SplitNames(outputs);
        Convert(*conversion, std::string_view(input, size), maxWarnings);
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

EMSCRIPTEN_KEEPALIVE int acip_status(const Conversion* conversion) { return conversion->status; }

EMSCRIPTEN_KEEPALIVE const char* acip_message(const Conversion* conversion)
{
    return conversion->message.c_str();
}

// The document of the index-th name asked for, and its size.
EMSCRIPTEN_KEEPALIVE const char* acip_output(const Conversion* conversion, std::size_t index)
{
    return conversion->outputs[index].data();
}

EMSCRIPTEN_KEEPALIVE std::size_t acip_output_size(const Conversion* conversion, std::size_t index)
{
    return conversion->outputs[index].size();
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

EMSCRIPTEN_KEEPALIVE void acip_free(Conversion* conversion) { delete conversion; }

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
