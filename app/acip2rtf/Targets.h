#pragma once

// Where the outputs of one input of a run go: its main output (the document, or the format of
// --to) to -o's file, standard output or the file beside the input, and each other output asked
// for to the file its format names after the input. Standard input has no name: its other
// outputs are named after the main output's file (-o out.rtf: out.txt, out.unicode.rtf).

#include <string>
#include <vector>

#include "app/acip2rtf/Options.h"
#include "stream/DocumentSink.h"

namespace acip::cli {

struct Targets {
    std::string input;
    std::string document;             // empty: the document is not written; "-": standard output
    std::vector<OutputFile> outputs;  // each format asked for and its file ("-": standard output)
    // Every file written, the document first, for the guard of the run.
    std::vector<std::string> Files() const;
};

// The targets of input, one of the inputs of options as ParseOptions accepted them.
Targets TargetsOf(const Options& options, const std::string& input);

}  // namespace acip::cli
