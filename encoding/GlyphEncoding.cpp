#include "encoding/GlyphEncoding.h"

#include <algorithm>
#include <charconv>

namespace acip {

// The text of data/encoding.tsv, compiled in by the build (EncodingData.cpp.in).
extern const char kShippedEncoding[];

namespace {

std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

bool ParseInt(std::string_view text, int base, int& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, base);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

}  // namespace

GlyphEncoding GlyphEncoding::Parse(std::string_view tsv, const std::string& source)
{
    GlyphEncoding encoding;
    std::vector<std::string_view> header;
    int number = 0;
    for (std::size_t start = 0; start < tsv.size();) {
        std::size_t end = tsv.find('\n', start);
        if (end == std::string_view::npos) end = tsv.size();
        std::string_view line = tsv.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;

        const auto fail = [&](const std::string& reason) {
            throw EncodingError(source + ":" + std::to_string(number) + ": " + reason);
        };
        const std::vector<std::string_view> fields = SplitTabs(line);
        if (header.empty()) {
            header = fields;
            const char* const wanted[] = {"font", "code", "kind", "unicode"};
            for (std::size_t i = 0; i < 4; ++i)
                if (header.size() <= i || header[i] != wanted[i])
                    fail(std::string("the header must begin with font, code, kind, unicode"));
            continue;
        }
        if (fields.size() != header.size())
            fail("expected " + std::to_string(header.size()) + " columns, found " +
                 std::to_string(fields.size()));
        int font = 0, code = 0;
        if (!ParseInt(fields[0], 10, font)) fail("bad font '" + std::string(fields[0]) + "'");
        if (!ParseInt(fields[1], 10, code) || code < 32 || code > 255 || code == 127)
            fail("bad code '" + std::string(fields[1]) + "'");
        const std::string_view kind = fields[2];
        if (kind != "stack" && kind != "sub" && kind != "vowel" && kind != "mark" &&
            kind != "punct" && kind != "space")
            fail("unknown kind '" + std::string(kind) + "'");

        Glyph glyph;
        glyph.zeroAdvance = kind == "sub" || kind == "vowel" || kind == "mark";
        std::string_view hex = fields[3];
        while (!hex.empty()) {
            const std::size_t space = hex.find(' ');
            int cp = 0;
            if (!ParseInt(hex.substr(0, space), 16, cp) || cp <= 0 || cp > 0x10FFFF)
                fail("bad code point in '" + std::string(fields[3]) + "'");
            glyph.text.push_back(static_cast<char32_t>(cp));
            hex = space == std::string_view::npos ? std::string_view() : hex.substr(space + 1);
        }
        if (glyph.text.empty()) fail("no Unicode for code " + std::to_string(code));

        auto it = std::find_if(encoding.fonts_.begin(), encoding.fonts_.end(),
                               [font](const Font& f) { return f.number == font; });
        if (it == encoding.fonts_.end()) {
            encoding.fonts_.push_back(Font{font, {}});
            it = encoding.fonts_.end() - 1;
        }
        Glyph& slot = it->glyphs[static_cast<std::size_t>(code)];
        if (!slot.text.empty())
            fail("code " + std::to_string(code) + " of font " + std::to_string(font) +
                 " is listed twice");
        slot = std::move(glyph);
    }
    if (header.empty()) throw EncodingError(source + ": no header line");
    return encoding;
}

const GlyphEncoding& GlyphEncoding::Shipped()
{
    static const GlyphEncoding shipped = Parse(kShippedEncoding, "data/encoding.tsv");
    return shipped;
}

const GlyphEncoding::Glyph* GlyphEncoding::Find(int font, std::uint8_t code) const
{
    for (const Font& f : fonts_)
        if (f.number == font) return &f.glyphs[code];
    return nullptr;
}

const GlyphEncoding::FontGlyphs* GlyphEncoding::Glyphs(int font) const
{
    for (const Font& f : fonts_)
        if (f.number == font) return &f.glyphs;
    return nullptr;
}

}  // namespace acip
