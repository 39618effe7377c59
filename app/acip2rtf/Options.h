#pragma once

// Command line of acip2rtf, parsed once and passed down.

#include <optional>
#include <string>
#include <vector>

#include "inputs/InputText.h"

namespace acip::cli {

struct Options {
    std::vector<std::string> inputs;
    std::string output;    // -o: the document of a single input; "-": standard output
    std::string tableDir;  // --tables: where the four cluster tables are (empty: looked for)
    unsigned jobs = 1;     // -j: conversions that run at a time
    // --from: the form the inputs hold; null: recognised by each file's text, ACIP for a pipe.
    std::optional<InputForm> form;
    // The outputs besides the document, by the name of their format, in the order of the
    // registry: "--unicode" asks for the format "unicode", and so on for each format.
    std::vector<std::string> formats;
    bool warnings = false;  // --warnings: report clusters that no table knows
    bool strict = false;    // --strict: any warning makes the exit code 1
    bool help = false;
    bool version = false;
};

// The options, or nothing with a one-line reason in error. An input "-" (standard input) comes
// alone, and its document goes to standard output unless -o names another.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The help text: the options, one for each output format among them.
std::string Usage();

}  // namespace acip::cli
