// Fuzz target over what the command line makes of an input's bytes before it converts them
// (engine/InputText.h): LooksLike on any bytes; each decoder fed the input whole and in pieces,
// which must give the same text, UTF-16 giving valid UTF-8 and the other codings the bytes after
// their mark; and the gzip inflater on any bytes, whole and in two pieces, which must agree on
// the text or on refusing it. The input itself, and the same bytes gzip-compressed, so that the
// inflater is reached past the header: member after member, ends cut short, corrupt data.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <zlib.h>

#include "inputs/InputText.h"

namespace {

using acip::TextCoding;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "input text fuzzer: %s\n", what);
        std::abort();
    }
}

bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        const std::size_t n = b < 0x80                 ? 1
                              : b >= 0xC2 && b <= 0xDF ? 2
                              : b >= 0xE0 && b <= 0xEF ? 3
                              : b >= 0xF0 && b <= 0xF4 ? 4
                                                       : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<std::uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string Decode(TextCoding coding, std::string_view bytes, std::size_t piece)
{
    acip::TextDecoder decoder(coding);
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        decoder.Decode(bytes.substr(at, piece), out);
    decoder.Finish(out);
    return out;
}

// The text that data inflates to in pieces, or nothing when it is refused.
std::optional<std::string> Inflate(std::string_view data, std::size_t cut)
{
    cut = std::min(cut, data.size());
    try {
        acip::GzipInflater inflater("fuzz.gz");
        std::string out;
        const auto sink = [&](std::string_view bytes) { out.append(bytes); };
        inflater.Inflate(data.substr(0, cut), sink);
        inflater.Inflate(data.substr(cut), sink);
        inflater.Finish();
        return out;
    } catch (const acip::InputError&) {
        return std::nullopt;
    }
}

std::string Gzip(std::string_view text)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)acip::LooksLike(bytes);

    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 7;
    for (const TextCoding coding :
         {TextCoding::Plain, TextCoding::Utf8Bom, TextCoding::Utf16Le, TextCoding::Utf16Be}) {
        const std::string whole = Decode(coding, bytes, size + 1);
        Check(Decode(coding, bytes, piece) == whole, "a decoder fed in pieces differs");
        if (coding == TextCoding::Utf16Le || coding == TextCoding::Utf16Be)
            Check(IsUtf8(whole), "UTF-16 decoded to no UTF-8");
        else
            Check(whole == bytes.substr(
                               coding == TextCoding::Utf8Bom ? std::min<std::size_t>(3, size) : 0),
                  "a mark dropped wrongly");
        (void)acip::LooksLike(whole);
    }

    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    const auto once = Inflate(bytes, size);
    Check(Inflate(bytes, cut) == once, "gzip data in two pieces inflates otherwise");
    // The bytes compressed, and cut or joined with themselves as the first byte says.
    std::string member = Gzip(bytes);
    const auto back = Inflate(member, cut % (member.size() + 1));
    Check(back && *back == bytes, "a member does not inflate to its text");
    if (size > 0 && data[0] & 1) {
        const auto twice = Inflate(member + member, member.size() + cut % 3);
        Check(twice && *twice == std::string(bytes) + std::string(bytes), "two members differ");
    } else if (size > 0) {
        Check(!Inflate(std::string_view(member).substr(0, member.size() - 1 - cut % 8), cut),
              "a member cut short is taken");
    }
    return 0;
}
