#include "app/acip2rtf/Targets.h"

#include "inputs/InputText.h"
#include "outputs/Registry.h"
#include "platform/FileStream.h"

namespace acip::cli {

namespace {

// The name that file, the main output of the format to, is given after: file without what the
// format adds to an input's name (".rtf", ".txt"), or file itself when it does not end so.
std::string NameBehind(const std::string& to, const std::string& file)
{
    std::string added(kDocumentFormat == to ? ".rtf" : "");
    if (added.empty()) {
        const std::string probe = OutputFormatNamed(to).pathFor("X", "X.rtf");
        if (probe.starts_with("X")) added = probe.substr(1);
    }
    if (!added.empty() && file.size() > added.size() && file.ends_with(added))
        return file.substr(0, file.size() - added.size());
    return file;
}

}  // namespace

std::vector<std::string> Targets::Files() const
{
    std::vector<std::string> files;
    if (!document.empty()) files.push_back(document);
    for (const OutputFile& output : outputs) files.push_back(output.path);
    return files;
}

Targets TargetsOf(const Options& options, const std::string& input)
{
    const bool toFile = !options.output.empty() && options.output != kStandardStreamName;
    const bool mainIsDocument = options.to == kDocumentFormat;
    // A compressed input's outputs are named after the text it holds.
    const std::string base = input == kStandardStreamName
                                 ? (toFile ? NameBehind(options.to, options.output) : input)
                                 : DocumentBaseName(input);
    // The document's name, after which some formats name their files: -o's file, or the one
    // beside the input, also when the document is not written.
    const std::string documentName = mainIsDocument && toFile ? options.output : base + ".rtf";

    Targets targets{input, {}, {}};
    if (mainIsDocument)
        targets.document = options.output.empty() ? documentName : options.output;
    else
        targets.outputs.push_back(
            {options.to, options.output.empty()
                             ? OutputFormatNamed(options.to).pathFor(base, documentName)
                             : options.output});
    for (const std::string& name : options.formats)
        targets.outputs.push_back({name, OutputFormatNamed(name).pathFor(base, documentName)});
    return targets;
}

}  // namespace acip::cli
