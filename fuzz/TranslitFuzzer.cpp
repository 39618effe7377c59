// Fuzz target over the transliteration converters: each input is read as EWTS and as Unicode
// by all three, whole, in two chunks cut where the input says and a byte at a time (so that
// every syllable is read anew, none from what was written for it before), which must give the
// same output and the same warnings; what EwtsToUnicode and UnicodeToEwts write must be valid
// UTF-8; and Unicode that EwtsToUnicode wrote without a warning, from EWTS without escapes or
// copied text, must come back the same through UnicodeToEwts and EwtsToUnicode.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "translit/Translit.h"
#include "translit/Utf8.h"

namespace {

using namespace acip::translit;

struct Run {
    std::string out;
    std::vector<std::uint64_t> warnings;
    bool threw = false;
};

// The input fed up to cut, then the rest in pieces of step bytes.
template <class Converter>
Run Convert(std::string_view input, std::size_t cut, std::size_t step)
{
    Run run;
    Converter converter(
        [&run](std::uint64_t offset, std::string_view) { run.warnings.push_back(offset); });
    try {
        converter.Feed(input.substr(0, cut), run.out);
        for (std::size_t at = cut; at < input.size(); at += step)
            converter.Feed(input.substr(at, step), run.out);
        converter.Finish(run.out);
    } catch (const EncodingError&) {
        run.threw = true;
    }
    return run;
}

bool ValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const Decoded d = DecodeUtf8(p, end);
        if (d.length <= 0) return false;
        p += d.length;
    }
    return true;
}

template <class Converter>
Run Checked(const char* name, std::string_view input, std::size_t cut, bool utf8Out)
{
    const Run whole = Convert<Converter>(input, input.size(), 1);
    for (const Run& other :
         {Convert<Converter>(input, cut, input.size()), Convert<Converter>(input, 0, 1)}) {
        // UTF-16 is refused once its first two bytes are in, whatever was written before.
        if (whole.threw != other.threw) acip::fuzz::Fail(name, "UTF-16 refused in one cut only");
        if (whole.threw) return whole;
        if (whole.out != other.out)
            acip::fuzz::Fail(name, "the output depends on where the input is cut");
        if (whole.warnings != other.warnings)
            acip::fuzz::Fail(name, "the warnings depend on where the input is cut");
    }
    if (utf8Out && !ValidUtf8(whole.out)) acip::fuzz::Fail(name, "the output is not UTF-8");
    return whole;
}

class Harness {
public:
    void Run(const std::uint8_t* data, std::size_t size)
    {
        if (size == 0) return;
        // The first byte says where the rest is cut.
        const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
        const std::size_t cut = input.empty() ? 0 : data[0] % (input.size() + 1);
        const ::Run unicode = Checked<EwtsToUnicode>("ewts-to-unicode", input, cut, true);
        Checked<UnicodeToEwts>("unicode-to-ewts", input, cut, true);
        Checked<UnicodeToAcip>("unicode-to-acip", input, cut, false);

        const bool plain = input.find_first_of("\\[{") == std::string_view::npos;
        if (unicode.threw || !unicode.warnings.empty() || !plain) return;
        const std::string ewts = UnicodeToEwtsText(unicode.out);
        if (EwtsToUnicodeText(ewts) != unicode.out)
            acip::fuzz::Fail("round-trip",
                             "EWTS written from EwtsToUnicode's Unicode reads back "
                             "differently: " +
                                 ewts);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return acip::fuzz::RunOnce<Harness>(data, size);
}
