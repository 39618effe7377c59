// Runs one of the transliteration converters over a file or standard input, for the checks
// written in Python: translit_tool ewts-to-unicode|unicode-to-ewts|unicode-to-acip [FILE]
// [CHUNK]. Writes the text to standard output and each warning as "OFFSET: what" to standard
// error; CHUNK (default 65536) is the size of the pieces fed to the converter.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "translit/Translit.h"

namespace {

template <class Converter>
int Run(std::FILE* in, std::size_t chunk)
{
    Converter converter([](std::uint64_t offset, std::string_view what) {
        std::cerr << offset << ": " << what << '\n';
    });
    std::string buffer(chunk, '\0');
    std::string out;
    try {
        for (;;) {
            const std::size_t n = std::fread(buffer.data(), 1, chunk, in);
            if (n == 0) break;
            converter.Feed(std::string_view(buffer.data(), n), out);
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
        converter.Finish(out);
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const acip::translit::EncodingError& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: translit_tool ewts-to-unicode|unicode-to-ewts|unicode-to-acip [FILE] "
                     "[CHUNK]\n";
        return 2;
    }
    std::FILE* in = stdin;
    if (argc > 2 && std::strcmp(argv[2], "-") != 0) {
        in = std::fopen(argv[2], "rb");
        if (in == nullptr) {
            std::cerr << "cannot open '" << argv[2] << "': " << std::strerror(errno) << '\n';
            return 1;
        }
    }
    const std::size_t chunk = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 65536;
    const std::string mode = argv[1];
    if (mode == "ewts-to-unicode") return Run<acip::translit::EwtsToUnicode>(in, chunk);
    if (mode == "unicode-to-ewts") return Run<acip::translit::UnicodeToEwts>(in, chunk);
    if (mode == "unicode-to-acip") return Run<acip::translit::UnicodeToAcip>(in, chunk);
    std::cerr << "unknown mode '" << mode << "'\n";
    return 2;
}
