#include "app/acip2rtf/Options.h"

#include <getopt.h>

#include <algorithm>

#include "outputs/Registry.h"

namespace acip::cli {

namespace {

// getopt_long's code for the option at index i of the table: above every character, so that a
// short name is its own code.
constexpr int kLongCode = 256;

// "N" as a number of jobs: 0 to 9999.
bool JobsOf(const std::string& value, unsigned& jobs, std::string& error)
{
    if (value.empty() || value.size() > 4 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
        error = "-j needs a number of jobs, not '" + value + "'";
        return false;
    }
    jobs = static_cast<unsigned>(std::stoul(value));
    return true;
}

// A file or folder name, which may not be empty.
bool NonEmptyName(const std::string& value, const char* option, const char* what,
                  std::string& target, std::string& error)
{
    if (value.empty()) {
        error = std::string(option) + " needs " + what + ", not an empty name";
        return false;
    }
    target = value;
    return true;
}

std::string FormatList()
{
    std::string list;
    const std::vector<std::string> names = MainFormats();
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}

std::vector<OptionSpec> MakeTable()
{
    auto flag = [](bool Options::*member) {
        return [member](Options& o, const std::string&, std::string&) {
            o.*member = true;
            return true;
        };
    };
    std::vector<OptionSpec> table = {
        {"output", 'o', "FILE",
         "write the main output of a single INPUT to FILE ('-': standard output)",
         [](Options& o, const std::string& v, std::string& e) {
             return NonEmptyName(v, "-o", "a file name", o.output, e);
         }},
        {"to", 0, "FORMAT",
         "write the output of FORMAT, " + FormatList() +
             " (rtf: the document), as the main one of a single INPUT: to standard output "
             "unless -o names a file, and no document unless FORMAT is rtf",
         [](Options& o, const std::string& v, std::string& e) {
             const std::vector<std::string> names = MainFormats();
             if (std::find(names.begin(), names.end(), v) == names.end()) {
                 e = "--to needs " + FormatList() + ", not '" + v + "'";
                 return false;
             }
             o.to = v;
             return true;
         }},
        {"tables", 0, "DIR",
         "read Prefix.txt, Sanskrit.txt, Xtras.txt and Suffix.txt from DIR (default: the "
         "current folder when it holds any of them, else $ACIP2RTF_TABLES, else the tables "
         "installed with the program)",
         [](Options& o, const std::string& v, std::string& e) {
             return NonEmptyName(v, "--tables", "a folder", o.tableDir, e);
         }},
        {"jobs", 'j', "N", "convert N files at a time (0: one per processor core)",
         [](Options& o, const std::string& v, std::string& e) { return JobsOf(v, o.jobs, e); }},
        {"from", 0, "FORM",
         "read the inputs as FORM: acip, ewts or unicode (default: ACIP, but for a file whose "
         "text is recognised as Unicode Tibetan or EWTS, which is said)",
         [](Options& o, const std::string& v, std::string& e) {
             o.form = InputFormNamed(v);
             if (!o.form) e = "--from needs acip, ewts or unicode, not '" + v + "'";
             return o.form.has_value();
         }},
    };
    // Each format's option, asking for its output besides the main one.
    for (const OutputFormat* format : OutputFormats()) {
        const std::string name(format->name);
        table.push_back({name, 0, "", "also write " + std::string(format->summary),
                         [name](Options& o, const std::string&, std::string&) {
                             o.formats.push_back(name);
                             return true;
                         }});
    }
    const std::vector<OptionSpec> rest = {
        {"warnings", 0, "", "report each cluster that no table knows as FILE:LINE:COLUMN: cluster",
         flag(&Options::warnings)},
        {"strict", 0, "", "exit with 1 when there was any warning, an unknown cluster included",
         flag(&Options::strict)},
        {"quiet", 'q', "", "show no progress and no warnings, only errors", flag(&Options::quiet)},
        {"list-formats", 0, "", "list the formats that --to takes, one a line",
         flag(&Options::listFormats)},
        {"help", 'h', "", "show this help", flag(&Options::help)},
        {"version", 0, "", "show the version", flag(&Options::version)},
    };
    table.insert(table.end(), rest.begin(), rest.end());
    return table;
}

// The option that getopt_long's code stands for.
const OptionSpec* SpecOfCode(int code)
{
    const std::vector<OptionSpec>& table = OptionTable();
    if (code >= kLongCode && code - kLongCode < static_cast<int>(table.size()))
        return &table[static_cast<std::size_t>(code - kLongCode)];
    for (const OptionSpec& spec : table)
        if (spec.letter != 0 && spec.letter == code) return &spec;
    return nullptr;
}

// How an option is named in a message: its short name when the user may have typed that.
std::string Shown(const OptionSpec& spec, bool asTyped)
{
    return asTyped && spec.letter != 0 ? std::string("-") + spec.letter : "--" + spec.name;
}

// Why the argument arg is no option, as getopt_long found: unknown, or an abbreviation of
// several.
std::string UnknownOption(const std::string& arg)
{
    if (arg.starts_with("--")) {
        const std::string typed = arg.substr(2, arg.find('=') - 2);
        std::string candidates;
        for (const OptionSpec& spec : OptionTable())
            if (spec.name.starts_with(typed))
                candidates += (candidates.empty() ? "" : ", ") + ("--" + spec.name);
        if (candidates.find(',') != std::string::npos)
            return "option '--" + typed + "' is ambiguous: " + candidates;
        return "unknown option '--" + typed + "'";
    }
    return "unknown option '" + arg + "'";
}

}  // namespace

const std::vector<OptionSpec>& OptionTable()
{
    static const std::vector<OptionSpec> table = MakeTable();
    return table;
}

std::vector<std::string> MainFormats()
{
    std::vector<std::string> names{std::string(kDocumentFormat)};
    for (const OutputFormat* format : OutputFormats()) names.emplace_back(format->name);
    return names;
}

std::string Usage()
{
    std::string usage =
        "usage: acip2rtf [options] INPUT...\n"
        "Converts Tibetan text files in ACIP, EWTS or Unicode into RTF documents set in Tibetan\n"
        "glyph fonts.\n"
        "Each INPUT is written to INPUT.rtf (NAME.gz, read as the text it holds, to NAME.rtf),\n"
        "and the other outputs asked for beside it. INPUT '-' reads standard input; its main\n"
        "output, and that of --to, goes to standard output unless -o names a file.\n"
        "\n";
    // Each option, its text wrapped at the width of the lines above.
    constexpr std::size_t kColumn = 24, kWidth = 92;
    for (const OptionSpec& spec : OptionTable()) {
        std::string line = spec.letter != 0 ? std::string("  -") + spec.letter + ", " : "      ";
        line += "--" + spec.name + (spec.value.empty() ? "" : "=" + spec.value);
        line.resize(std::max(line.size() + 2, kColumn), ' ');
        bool lineHasWords = false;
        for (std::size_t at = 0; at < spec.help.size();) {
            const std::size_t end = std::min(spec.help.find(' ', at), spec.help.size());
            const std::string_view word(spec.help.data() + at, end - at);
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
        "\n"
        "Exit status: 0 when every INPUT was converted, 1 when one failed (or, with --strict,\n"
        "when there was a warning), 2 for a wrong command line.\n";
    return usage;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error)
{
    const std::vector<OptionSpec>& table = OptionTable();
    // getopt_long's tables: the short names ("o:" takes a value), each long name with its code.
    // The leading ':' makes a missing value its own answer; messages are ours (opterr = 0).
    std::string letters = ":";
    std::vector<option> longs;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionSpec& spec = table[i];
        const int takes = spec.value.empty() ? no_argument : required_argument;
        if (spec.letter != 0) letters += std::string(1, spec.letter) + (takes ? ":" : "");
        longs.push_back({spec.name.c_str(), takes, nullptr, kLongCode + static_cast<int>(i)});
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    // getopt permutes its argv, so it gets copies of the arguments' pointers.
    std::vector<std::string> copies = args;
    std::vector<char*> argv{const_cast<char*>("acip2rtf")};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size() - 1);

    Options options;
    bool toGiven = false;
    optind = 0;  // glibc starts afresh, also after an earlier parse
    opterr = 0;
    for (int code;
         (code = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr)) != -1;) {
        // The argument getopt_long has just read (the option, or the value after it).
        const std::string last =
            optind - 1 < argc ? argv[static_cast<std::size_t>(optind - 1)] : "";
        if (code == '?' || code == ':') {
            const OptionSpec* spec = SpecOfCode(optopt);
            const bool typedShort = spec != nullptr && !last.starts_with("--");
            if (code == ':' && spec != nullptr)
                error = "option '" + Shown(*spec, typedShort) + "' needs a value";
            else if (spec != nullptr && optopt >= kLongCode)
                error = "option '--" + spec->name + "' takes no value";
            else if (optopt != 0)
                error = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
            else
                error = UnknownOption(last);
            return std::nullopt;
        }
        const OptionSpec* spec = SpecOfCode(code);
        if (spec == nullptr) {
            error = "unknown option";
            return std::nullopt;
        }
        if (spec->name == "to") toGiven = true;
        if (!spec->apply(options, optarg != nullptr ? optarg : "", error)) return std::nullopt;
    }
    for (int i = optind; i < argc; ++i)
        options.inputs.emplace_back(argv[static_cast<std::size_t>(i)]);

    // The outputs asked for, in the order of the registry, whatever the command line's.
    std::vector<std::string> ordered;
    for (const OutputFormat* format : OutputFormats())
        if (std::find(options.formats.begin(), options.formats.end(), format->name) !=
            options.formats.end())
            ordered.emplace_back(format->name);
    options.formats = std::move(ordered);

    if (options.help || options.version || options.listFormats) return options;
    if (options.inputs.empty()) {
        error = "no input file given";
        return std::nullopt;
    }
    if (options.quiet && options.warnings) {
        error = "-q shows no warnings and --warnings asks for them: give one of them";
        return std::nullopt;
    }
    const bool standardInput =
        std::find(options.inputs.begin(), options.inputs.end(), "-") != options.inputs.end();
    if (standardInput && options.inputs.size() > 1) {
        error = "standard input ('-') can only be converted on its own";
        return std::nullopt;
    }
    if (options.inputs.size() > 1 && (!options.output.empty() || toGiven)) {
        error = std::string(options.output.empty() ? "--to" : "-o") + " takes a single input file";
        return std::nullopt;
    }
    if (std::find(options.formats.begin(), options.formats.end(), options.to) !=
        options.formats.end()) {
        error = "--" + options.to + " asks for the main output of --to " + options.to +
                ", which goes to standard output or to -o's file";
        return std::nullopt;
    }
    if (options.output.empty() && (toGiven || standardInput)) options.output = "-";
    // The other outputs of standard input are named after the main output's file: without
    // one, there is no name for them.
    if (standardInput && options.output == "-" && !options.formats.empty()) {
        error = "--" + options.formats.front() +
                " needs a file name, and standard input has none: name the main output with "
                "-o FILE, and the others are named after it (or choose it for standard output "
                "with --to " +
                options.formats.front() + ")";
        return std::nullopt;
    }
    return options;
}

}  // namespace acip::cli
