#include "app/acip2rtf/Options.h"

#include <algorithm>
#include <string_view>

#include "outputs/Registry.h"

namespace acip::cli {

std::string Usage()
{
    std::string usage =
        "usage: acip2rtf [options] INPUT...\n"
        "Converts Tibetan text files in ACIP, EWTS or Unicode into RTF documents set in Tibetan\n"
        "glyph fonts.\n"
        "Each INPUT is written to INPUT.rtf (NAME.gz, read as the text it holds, to NAME.rtf);\n"
        "INPUT '-' reads standard input and writes standard output unless -o says otherwise.\n"
        "\n"
        "  -o OUTPUT      write the document of a single INPUT to OUTPUT ('-': standard output)\n"
        "  --tables DIR   read Prefix.txt, Sanskrit.txt, Xtras.txt and Suffix.txt from DIR\n"
        "                 (default: the current folder when it holds any of them, else\n"
        "                 $ACIP2RTF_TABLES, else the tables installed with the program)\n"
        "  -j N           convert N files at a time (0: one per processor core)\n"
        "  --from FORM    read the inputs as FORM: acip, ewts or unicode (default: ACIP, but for "
        "a\n"
        "                 file whose text is recognised as Unicode Tibetan or EWTS, which is "
        "said)\n";
    // Each format's option and what it writes, wrapped at the width of the lines above.
    constexpr std::size_t kColumn = 17, kWidth = 92;
    for (const OutputFormat* format : OutputFormats()) {
        std::string line = "  --" + std::string(format->name);
        line.resize(std::max(line.size() + 1, kColumn), ' ');
        bool lineHasWords = false;
        const std::string text = "also write " + std::string(format->summary);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            const std::string_view word(text.data() + at, end - at);
            if (lineHasWords && line.size() + 1 + word.size() > kWidth) {
                usage += line + "\n";
                line.assign(kColumn, ' ');
                lineHasWords = false;
            }
            if (lineHasWords) line += ' ';
            line += word;
            lineHasWords = true;
            at = end + 1;
        }
        usage += line + "\n";
    }
    usage +=
        "  --warnings     report each cluster that no table knows as FILE:LINE:COLUMN: cluster\n"
        "  --strict       exit with 1 when there was any warning, an unknown cluster included\n"
        "  --help         show this help\n"
        "  --version      show the version\n";
    return usage;
}

namespace {

// The format whose option arg is ("--" and its name), or null.
const OutputFormat* FormatOfOption(std::string_view arg)
{
    if (!arg.starts_with("--")) return nullptr;
    for (const OutputFormat* format : OutputFormats())
        if (arg.substr(2) == format->name) return format;
    return nullptr;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error)
{
    Options options;
    bool onlyInputs = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* name) -> const std::string* {
            if (i + 1 < args.size()) return &args[++i];
            error = std::string("option ") + name + " needs a value";
            return nullptr;
        };
        if (onlyInputs || arg.empty() || arg[0] != '-' || arg == "-") {
            options.inputs.push_back(arg);
        } else if (arg == "--") {
            onlyInputs = true;
        } else if (arg == "-o" || arg == "--output") {
            const std::string* v = value("-o");
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = "-o needs a file name, not an empty name";
                return std::nullopt;
            }
            options.output = *v;
        } else if (arg == "--tables") {
            const std::string* v = value("--tables");
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = "--tables needs a folder, not an empty name";
                return std::nullopt;
            }
            options.tableDir = *v;
        } else if (arg == "-j" || arg == "--jobs") {
            const std::string* v = value("-j");
            if (!v) return std::nullopt;
            if (v->empty() || v->size() > 4 ||
                v->find_first_not_of("0123456789") != std::string::npos) {
                error = "-j needs a number of jobs, not '" + *v + "'";
                return std::nullopt;
            }
            options.jobs = static_cast<unsigned>(std::stoul(*v));
        } else if (arg == "--from") {
            const std::string* v = value("--from");
            if (!v) return std::nullopt;
            options.form = InputFormNamed(*v);
            if (!options.form) {
                error = "--from needs acip, ewts or unicode, not '" + *v + "'";
                return std::nullopt;
            }
        } else if (const OutputFormat* format = FormatOfOption(arg)) {
            if (std::find(options.formats.begin(), options.formats.end(), format->name) ==
                options.formats.end())
                options.formats.emplace_back(format->name);
        } else if (arg == "--warnings") {
            options.warnings = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    if (options.help || options.version) return options;
    if (options.inputs.empty()) {
        error = "no input file given";
        return std::nullopt;
    }
    if (!options.output.empty() && options.inputs.size() > 1) {
        error = "-o takes a single input file";
        return std::nullopt;
    }
    if (std::find(options.inputs.begin(), options.inputs.end(), "-") != options.inputs.end()) {
        if (options.inputs.size() > 1) {
            error = "standard input ('-') can only be converted on its own";
            return std::nullopt;
        }
        // --warnings reads the input again to place each warning, and --unicode names its text
        // after the input: both need a file.
        const bool unicode = std::find(options.formats.begin(), options.formats.end(), "unicode") !=
                             options.formats.end();
        if (unicode || options.warnings) {
            error = std::string(unicode ? "--unicode" : "--warnings") +
                    " needs an input file, not standard input ('-')";
            return std::nullopt;
        }
        if (options.output.empty()) options.output = "-";
    }
    // The outputs beside a document written to standard output would go to files named after
    // the input or the document, which a user of a pipe does not expect: they are refused.
    if (!options.formats.empty() && options.output == "-") {
        error =
            "--" + options.formats.front() + " needs a document file, not standard output (-o -)";
        return std::nullopt;
    }
    return options;
}

}  // namespace acip::cli
