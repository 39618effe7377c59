#pragma once

// The command line of acip2rtf, parsed once and passed down. Its options are one table
// (OptionTable): getopt_long reads them from it, --help lists them from it, and the outputs of
// the registry of formats add one each ("--unicode"), so that a new format needs no change here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/InputText.h"

namespace acip::cli {

// The name of the glyph document among the outputs, for --to and --list-formats; the registry's
// formats follow it.
inline constexpr std::string_view kDocumentFormat = "rtf";

struct Options {
    std::vector<std::string> inputs;
    // The main output of each input: the glyph document ("rtf"), or the format --to names.
    std::string to{kDocumentFormat};
    // Where the main output goes: a file, "-" for standard output, or empty for the file
    // beside the input (INPUT.rtf). -o names it; --to and an input "-" send it to standard
    // output unless -o names a file.
    std::string output;
    std::string tableDir;  // --tables: where the four cluster tables are (empty: looked for)
    unsigned jobs = 1;     // -j: conversions that run at a time
    // --from: the form the inputs hold; null: recognised by each file's text, ACIP for a pipe.
    std::optional<InputForm> form;
    // The outputs besides the main one, by the name of their format, in the order of the
    // registry: "--unicode" asks for the format "unicode", and so on for each format. Each goes
    // to a file named after the input (of standard input: after the main output's file).
    std::vector<std::string> formats;
    bool warnings = false;  // --warnings: report clusters that no table knows
    bool strict = false;    // --strict: any warning makes the exit code 1
    bool quiet = false;     // -q: no progress, no warnings
    bool help = false;
    bool version = false;
    bool listFormats = false;  // --list-formats: the names --to takes, one a line
};

// One option: how getopt_long reads it and how --help shows it.
struct OptionSpec {
    std::string name;   // the long name, without "--"
    char letter = 0;    // the short name, 0 for none
    std::string value;  // the value's name in --help ("FILE"); empty: the option takes none
    std::string help;   // what it does, for --help
    // Applies the option (with its value, when it takes one) to options; false with a reason
    // in error when the value is wrong.
    std::function<bool(Options& options, const std::string& value, std::string& error)> apply;
};

// Every option, in the order --help lists them: the fixed ones, with one for each output format
// of the registry after -j.
const std::vector<OptionSpec>& OptionTable();

// The options of args (the arguments after the program's name), read as getopt_long reads
// them: "-j4", "-j 4", "--jobs=4", "--jobs 4", bundled flags ("-qj4"), unambiguous abbreviations
// of long names, inputs among the options, "--" before inputs that begin with "-". Nothing,
// with a one-line reason in error, for a wrong command line. Not reentrant (getopt's state).
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The help text: the options of OptionTable, each format's among them.
std::string Usage();

// The names that --to takes: "rtf" and each format of the registry.
std::vector<std::string> MainFormats();

}  // namespace acip::cli
