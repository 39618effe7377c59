#include "outputs/UnicodeRtf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <span>
#include <string>

namespace acip {

namespace {

// What a character of the tables below writes: at most 7 bytes, length of them.
struct Escape {
    std::array<char, 7> text{};
    std::uint8_t length = 0;
};
static_assert(sizeof(Escape) == 8);

// \uN? of a code point below 0x10000: N is a signed 16-bit number.
constexpr char* WriteUnit(char32_t unit, char* to)
{
    int n = unit < 0x8000 ? static_cast<int>(unit) : static_cast<int>(unit) - 0x10000;
    *to++ = '\\';
    *to++ = 'u';
    if (n < 0) {
        *to++ = '-';
        n = -n;
    }
    char digits[8] = {};
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) *to++ = digits[--count];
    *to++ = '?';
    return to;
}

// Every character as ASCII or \uN?, with its fallback "?"; RTF's own characters escaped.
constexpr char* WriteCharacter(char32_t cp, char* to)
{
    if (cp > 0xFFFF) {
        // Outside the Basic Multilingual Plane: the two halves of its surrogate pair.
        const char32_t v = cp - 0x10000;
        to = WriteUnit(0xD800 + (v >> 10), to);
        return WriteUnit(0xDC00 + (v & 0x3FF), to);
    }
    if (cp == '\\' || cp == '{' || cp == '}') {
        *to++ = '\\';
        *to++ = static_cast<char>(cp);
    } else if (cp >= 0x20 && cp < 0x7F) {
        *to++ = static_cast<char>(cp);
    } else if (cp == '\t') {
        for (const char c : std::string_view("\\tab ")) *to++ = c;
    } else {
        to = WriteUnit(cp, to);
    }
    return to;
}

// The escapes of the ASCII characters, and of the Tibetan block (U+0F00 to U+0FFF), which is
// most of the text.
template <char32_t kFirst, std::size_t kCount>
constexpr std::array<Escape, kCount> kEscapes = [] {
    std::array<Escape, kCount> escapes{};
    for (std::size_t i = 0; i < kCount; ++i) {
        char text[16] = {};
        char* end = WriteCharacter(kFirst + static_cast<char32_t>(i), text);
        escapes[i].length = static_cast<std::uint8_t>(end - text);
        std::copy(text, end, escapes[i].text.begin());
    }
    return escapes;
}();

static_assert(
    [] {
        for (const Escape& escape : kEscapes<0x0F00, 256>)
            if (escape.length != 7) return false;
        return true;
    }(),
    "every Tibetan character is an escape of 7 bytes");

// The escapes of the Tibetan block by the second and third bytes of their UTF-8 (0xBC to 0xBF,
// 0x80 to 0xBF), as ((second & 3) << 8 | third): a word of the text gives the index at once.
constexpr std::array<Escape, 1024> kTibetanEscapes = [] {
    std::array<Escape, 1024> escapes{};
    for (std::size_t i = 0; i < 256; ++i)
        escapes[(i >> 6) << 8 | 0x80 | (i & 0x3F)] = kEscapes<0x0F00, 256>[i];
    return escapes;
}();

}  // namespace

void UnicodeRtfWriter::Begin()
{
    if (begun_) return;
    out_.Write(kHeader.data(), static_cast<std::int32_t>(kHeader.size()));
    begun_ = true;
}

void UnicodeRtfWriter::Write(std::string_view text)
{
    Begin();
    // Written in place in the file's buffer; kRoom is more than one character or one run's
    // controls write.
    constexpr std::size_t kRoom = 128;
    std::span<char> room = out_.Room(kRoom);
    char* to = room.data();
    char* limit = to + room.size() - kRoom;
    const auto* at = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const end = at + text.size();
    while (at != end) {
        if (to > limit) {
            out_.Wrote(to);
            room = out_.Room(kRoom);
            to = room.data();
            limit = to + room.size() - kRoom;
        }
        const std::uint8_t byte = *at;
        if (byte == 0xE0 && (at[1] & 0xFC) == 0xBC) {  // U+0F00 to U+0FFF: 0xE0 0xBC-0xBF
            // A run of Tibetan, most of the text: each character is \uN? of 7 bytes (N from 3840
            // to 4095), written by a copy of 8 of which 7 stay; as many as the text and the room
            // surely hold are taken without testing either, each read as a word of 4 bytes.
            const auto count = std::min<std::size_t>(static_cast<std::size_t>(end - at - 1) / 3,
                                                     static_cast<std::size_t>(limit - to) / 7 + 1);
            std::size_t i = 0;
            // Two at a time while a third surely follows, each pair read as a word of 8 bytes.
            if constexpr (std::endian::native == std::endian::little) {
                for (; i + 2 < count; i += 2) {
                    std::uint64_t pair;
                    std::memcpy(&pair, at, 8);
                    if ((pair & 0xFCFF00FCFFull) != 0xBCE000BCE0ull) break;
                    std::memcpy(to, &kTibetanEscapes[(pair & 0x300) | (pair >> 16 & 0xFF)], 8);
                    std::memcpy(to + 7,
                                &kTibetanEscapes[(pair >> 24 & 0x300) | (pair >> 40 & 0xFF)], 8);
                    to += 14;
                    at += 6;
                }
            }
            do {
                std::uint32_t word;
                std::memcpy(&word, at, 4);
                if constexpr (std::endian::native == std::endian::big)
                    word = (word >> 24) | (word >> 8 & 0xFF00) | (word << 8 & 0xFF0000);
                if ((word & 0xFCFF) != 0xBCE0) break;
                std::memcpy(to, &kTibetanEscapes[(word & 0x300) | (word >> 16 & 0xFF)], 8);
                to += 7;
                at += 3;
            } while (++i < count);
            if (i == 0) {  // the last character of the text
                std::memcpy(to, &kTibetanEscapes[(at[1] & 3) << 8 | at[2]], 8);
                to += 7;
                at += 3;
            }
        } else if (byte < 0x80) {
            const Escape& escape = kEscapes<0, 128>[byte];
            std::memcpy(to, &escape, 8);
            to += escape.length;
            ++at;
        } else if (byte == static_cast<std::uint8_t>(GlyphTextReader::kLineEndByte)) {
            std::memcpy(to, "\\par\n", 5);
            to += 5;
            ++at;
        } else if (byte == static_cast<std::uint8_t>(GlyphTextReader::kStyleByte)) {
            to = Run(reinterpret_cast<const char*>(at + 1), to);
            at += 4;
        } else {
            // The rest of UTF-8, written whole by the reader.
            const std::size_t length = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            char32_t cp = byte & (0x7F >> length);
            for (std::size_t i = 1; i < length; ++i) cp = cp << 6 | (at[i] & 0x3F);
            to = WriteCharacter(cp, to);
            at += length;
        }
    }
    out_.Wrote(to);
}

char* UnicodeRtfWriter::Run(const char* style, char* to)
{
    // A run of one style is one group.
    const TextStyle run = GlyphTextReader::StyleOf(style);
    char font[12], size[12];
    const std::string_view f(
        font,
        static_cast<std::size_t>(
            std::to_chars(font, font + sizeof font, run.latin ? kLatinFont : kTibetanFont).ptr -
            font));
    const std::string_view fs(
        size, static_cast<std::size_t>(std::to_chars(size, size + sizeof size, run.halfPoints).ptr -
                                       size));
    const auto put = [&to](std::string_view text) {
        std::memcpy(to, text.data(), text.size());
        to += text.size();
    };
    if (groupOpen_) put("}");
    put("{\\rtlch\\fcs1\\af");
    put(f);
    put("\\afs");
    put(fs);
    if (run.bold) put("\\ab");
    put("\\ltrch\\fcs0\\f");
    put(f);
    put("\\fs");
    put(fs);
    if (run.bold) put("\\b");
    put(" ");
    groupOpen_ = true;
    return to;
}

void UnicodeRtfWriter::Finish()
{
    Begin();
    const std::string_view trailer = groupOpen_ ? "}}\n" : "}\n";
    out_.Write(trailer.data(), static_cast<std::int32_t>(trailer.size()));
    groupOpen_ = false;
}

std::string UnicodeRtfPathFor(const std::string& documentPath)
{
    const std::string_view extension = ".rtf";
    std::string_view stem = documentPath;
    if (stem.ends_with(extension) && stem.size() > extension.size() &&
        stem[stem.size() - extension.size() - 1] != '/')
        stem.remove_suffix(extension.size());
    return std::string(stem) + ".unicode.rtf";
}

extern const OutputFormat kUnicodeRtf;
const OutputFormat kUnicodeRtf{
    "unicode-rtf",
    "the document with its Tibetan in Unicode, beside it: INPUT.unicode.rtf (with -o OUT.rtf: "
    "OUT.unicode.rtf)",
    GlyphTextReader::Output::Styled,
    [](const std::string&, const std::string& document) { return UnicodeRtfPathFor(document); },
    [](FileStream& out, const OutputWarningFn&) -> std::unique_ptr<TextWriter> {
        return std::make_unique<UnicodeRtfWriter>(out);
    },
};

}  // namespace acip
