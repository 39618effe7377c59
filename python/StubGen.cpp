// Writes the type stubs of the Python module: the template python/acip2rtf.pyi.in with a
// function for each format of the registry where it says @FORMAT_FUNCTIONS@, and a method of the
// converter where it says @FORMAT_METHODS@, as the module makes them (to_unicode -> str,
// to_unicode_rtf -> bytes).
// usage: acip2rtf_stubgen TEMPLATE OUTPUT

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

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
    std::string functions, methods;
    for (const acip::OutputFormat* format : acip::OutputFormats()) {
        const std::string name = acip::python::FunctionOf(*format);
        const std::string gives = acip::python::GivesText(*format) ? "str" : "bytes";
        functions += "def " + name +
                     "(text: _Text, /, *, tables: _Path | None = None, form: _Form = \"acip\", "
                     "warns: list[str] | None = None) -> " +
                     gives + ": ...\n";
        methods += "    def " + name +
                   "(self, text: _Text, /, warns: list[str] | None = None) -> " + gives + ": ...\n";
    }
    for (const auto& [marker, text] :
         {std::pair<std::string, std::string>{"@FORMAT_FUNCTIONS@\n", functions},
          {"@FORMAT_METHODS@\n", methods}}) {
        const std::size_t at = stub.find(marker);
        if (!in || at == std::string::npos) {
            std::cerr << "acip2rtf_stubgen: '" << argv[1] << "' holds no " << marker;
            return 1;
        }
        stub.replace(at, marker.size(), text);
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << stub;
    out.close();
    if (!out) {
        std::cerr << "acip2rtf_stubgen: cannot write '" << argv[2] << "'\n";
        return 1;
    }
    return 0;
}
