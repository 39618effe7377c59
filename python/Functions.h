#pragma once

// How the Python module names and types the function of an output format: "to_" and the
// format's name with "_" for "-" (to_unicode_rtf), giving str for a format of plain text and
// bytes for a document. Shared by the module and the writer of its type stubs.

#include <string>

#include "outputs/OutputFormat.h"

namespace acip::python {

inline std::string FunctionOf(const OutputFormat& format)
{
    std::string name = "to_" + std::string(format.name);
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

inline bool GivesText(const OutputFormat& format)
{
    return format.reads == GlyphTextReader::Output::Text;
}

}  // namespace acip::python
