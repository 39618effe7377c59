// Writes the type stubs of the Python module: the template python/acip2rtf.pyi.in with a
// function for each format of the registry where it says @FORMAT_FUNCTIONS@, as the module makes
// them (to_unicode -> str, to_unicode_rtf -> bytes).
// usage: acip2rtf_stubgen TEMPLATE OUTPUT

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "outputs/Registry.h"
#include "python/Functions.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: acip2rtf_stubgen TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    std::string stub = text.str();
    std::string functions;
    for (const acip::OutputFormat* format : acip::OutputFormats()) {
        functions += "def " + acip::python::FunctionOf(*format) +
                     "(text: _Text, /, *, tables: _Path | None = None, warns: list[str] | None = "
                     "None) -> " +
                     (acip::python::GivesText(*format) ? "str" : "bytes") + ": ...\n";
    }
    const std::string marker = "@FORMAT_FUNCTIONS@\n";
    const std::size_t at = stub.find(marker);
    if (!in || at == std::string::npos) {
        std::cerr << "acip2rtf_stubgen: '" << argv[1] << "' holds no " << marker;
        return 1;
    }
    stub.replace(at, marker.size(), functions);
    std::ofstream out(argv[2], std::ios::binary);
    out << stub;
    out.close();
    if (!out) {
        std::cerr << "acip2rtf_stubgen: cannot write '" << argv[2] << "'\n";
        return 1;
    }
    return 0;
}
