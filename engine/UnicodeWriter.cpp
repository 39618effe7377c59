#include "engine/UnicodeWriter.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "platform/FileStream.h"

namespace acip {

// The text of data/encoding.tsv, compiled in by the build (UnicodeEncodingData.cpp.in).
extern const char kShippedEncoding[];

namespace {

// Mac Roman, bytes 128 to 255.
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

constexpr char32_t kReplacement = 0xFFFD;

// Zero-advance glyphs held back after one stack before they are written regardless; real
// stacks carry a handful.
constexpr std::size_t kMaxMarks = 64;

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

void AppendUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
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

bool GlyphEncoding::IsGlyphFont(int font) const
{
    return std::any_of(fonts_.begin(), fonts_.end(),
                       [font](const Font& f) { return f.number == font; });
}

char32_t MacRoman(std::uint8_t byte)
{
    return byte < 0x80 ? char32_t(byte) : char32_t(kMacRoman[byte - 0x80]);
}

int TibetanMarkOrder(char32_t cp)
{
    if (cp >= 0x0F8D && cp <= 0x0FBC) return 0;  // subjoined letters
    switch (cp) {
    case 0x0F84: return 9;
    case 0x0F71: return 129;
    case 0x0F72:
    case 0x0F7A:
    case 0x0F7B:
    case 0x0F7C:
    case 0x0F7D:
    case 0x0F80: return 130;
    case 0x0F74: return 132;
    case 0x0F39: return 216;
    case 0x0F18:
    case 0x0F19:
    case 0x0F35:
    case 0x0F37:
    case 0x0FC6: return 220;
    case 0x0F82:
    case 0x0F83:
    case 0x0F86:
    case 0x0F87: return 230;
    case 0x0F7E: return 240;  // anusvara: after the vowel sign
    case 0x0F7F: return 241;  // visarga: last
    default: return 250;
    }
}

char32_t GlyphTextReader::StyleItem(const TextStyle& style)
{
    const auto size = static_cast<char32_t>(std::clamp(style.halfPoints, 0, kMaxHalfPoints));
    return kStyle | size << 2 | char32_t{style.bold} << 1 | char32_t{style.latin};
}

TextStyle GlyphTextReader::StyleOf(char32_t item)
{
    return TextStyle{(item & 1) != 0, (item & 2) != 0, static_cast<int>((item - kStyle) >> 2)};
}

GlyphTextReader::GlyphTextReader(const GlyphEncoding& encoding) : encoding_(encoding)
{
    groups_.back().style.latin = !encoding_.IsGlyphFont(0);
}

void GlyphTextReader::Feed(std::string_view rtf, std::u32string& items)
{
    tokenizer_.Feed(rtf);
    for (RtfToken token; tokenizer_.Next(token);) Token(token, items);
}

void GlyphTextReader::Finish(std::u32string& items)
{
    tokenizer_.Finish();
    for (RtfToken token; tokenizer_.Next(token);) Token(token, items);
    if (highSurrogate_ != 0) Unit(0, items);
    FlushMarks(items);
    ReleaseHeld(items, true);
    // The \par of the document's trailer ends its last line; it adds no empty line.
    if (lineEndHeld_ && !lastLineHadText_)
        lineEndHeld_ = false;
    else if (!lineEndHeld_ && lineHasText_)
        lineEndHeld_ = true;
    FlushLines(items);
}

void GlyphTextReader::Token(const RtfToken& token, std::u32string& items)
{
    using Kind = RtfToken::Kind;
    if (highSurrogate_ != 0 && token.kind != Kind::Unicode) Unit(0, items);
    switch (token.kind) {
    case Kind::GroupOpen: groups_.push_back(groups_.back()); return;
    case Kind::GroupClose:
        if (groups_.size() > 1) groups_.pop_back();
        return;
    case Kind::Word: Word(token, items); return;
    case Kind::Symbol:
        if (token.byte == '*') {
            tokenizer_.SkipGroup();  // an ignorable destination
        } else if (token.byte == '\r' || token.byte == '\n') {
            LineEnd(items);  // same as \par
        } else if (token.byte == '~') {
            FlushMarks(items);
            Emit(0x00A0, items);  // no-break space
        }
        return;
    case Kind::Text:
        for (const char c : token.text) Character(static_cast<std::uint8_t>(c), items);
        return;
    case Kind::Hex: Character(token.byte, items); return;
    case Kind::Unicode: Unit(token.unit, items); return;
    case Kind::Binary: return;
    }
}

void GlyphTextReader::Unit(char16_t unit, std::u32string& items)
{
    // A surrogate pair makes one character; a surrogate without its partner, U+FFFD.
    FlushMarks(items);
    const char16_t high = highSurrogate_;
    highSurrogate_ = 0;
    const bool isHigh = unit >= 0xD800 && unit < 0xDC00;
    const bool isLow = unit >= 0xDC00 && unit < 0xE000;
    if (high != 0 && !isLow) Emit(kReplacement, items);
    if (isHigh) {
        highSurrogate_ = unit;
        return;
    }
    if (unit == 0) return;
    if (!isLow)
        Emit(unit, items);
    else
        Emit(high != 0 ? 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00)
                       : kReplacement,
             items);
}

void GlyphTextReader::Word(const RtfToken& token, std::u32string& items)
{
    const std::string_view word = token.text;
    Group& group = groups_.back();
    if (IsDestinationWithoutText(word)) {
        tokenizer_.SkipGroup();
    } else if (word == "f") {
        if (!token.hasParameter) return;
        group.font = token.parameter;
        group.style.latin = !encoding_.IsGlyphFont(group.font);
    } else if (word == "fs") {
        if (token.hasParameter && token.parameter > 0) group.style.halfPoints = token.parameter;
    } else if (word == "b") {
        group.style.bold = !token.hasParameter || token.parameter != 0;
    } else if (word == "par" || word == "line") {
        LineEnd(items);
    } else if (word == "tab") {
        Character('\t', items);
    }
}

void GlyphTextReader::LineEnd(std::u32string& items)
{
    FlushMarks(items);
    ReleaseHeld(items, true);
    FlushLines(items);
    lineEndHeld_ = true;
    lastLineHadText_ = lineHasText_;
    lineHasText_ = false;
}

void GlyphTextReader::Character(std::uint8_t byte, std::u32string& items)
{
    const Group& group = groups_.back();
    const GlyphEncoding::Glyph* glyph = encoding_.Find(group.font, byte);
    if (glyph == nullptr) {  // Latin text
        FlushMarks(items);
        Emit(MacRoman(byte), items);
        return;
    }
    if (glyph->text.empty()) {
        FlushMarks(items);
        Emit(kReplacement, items);
        return;
    }
    if (glyph->zeroAdvance) {
        if (marks_.size() + glyph->text.size() > kMaxMarks) FlushMarks(items);
        if (marks_.empty()) marksStyle_ = group.style;
        marks_ += glyph->text;
        lineHasText_ = true;
        return;
    }
    FlushMarks(items);
    for (const char32_t cp : glyph->text) Emit(cp, items);
}

void GlyphTextReader::Emit(char32_t cp, std::u32string& items)
{
    FlushLines(items);
    lineHasText_ = true;
    Put(cp, groups_.back().style, items);
}

void GlyphTextReader::Put(char32_t cp, const TextStyle& style, std::u32string& items)
{
    const bool shad = cp == 0x0F0D || cp == 0x0F0E || cp == 0x0F11 || cp == 0x0F08;
    if (held_ == Held::Tsheg && cp == U' ') {
        held_ = Held::TshegSpace;
        heldSpaceStyle_ = style;
        return;
    }
    if (held_ != Held::None && shad) {
        // Before a shad Unicode Tibetan puts a space after a final KA or GA, and a tsheg alone
        // after a final NGA. The converter writes a tsheg there, and after GA (and the G of
        // NGA) a space too.
        const bool kaGa = heldAfter_ == 0x0F40 || heldAfter_ == 0x0F90 || heldAfter_ == 0x0F42 ||
                          heldAfter_ == 0x0F92;
        const bool nga = heldAfter_ == 0x0F44 || heldAfter_ == 0x0F94;
        if (kaGa || nga) {
            if (kaGa)
                Out(' ', held_ == Held::TshegSpace ? heldSpaceStyle_ : heldStyle_, items);
            else
                Out(0x0F0B, heldStyle_, items);
            held_ = Held::None;
            Out(cp, style, items);
            return;
        }
    }
    ReleaseHeld(items);
    if (cp == 0x0F0B) {
        held_ = Held::Tsheg;
        heldStyle_ = style;
        heldAfter_ = lastLetter_;
        return;
    }
    if ((cp >= 0x0F40 && cp <= 0x0F6C) || (cp >= 0x0F90 && cp <= 0x0FBC)) lastLetter_ = cp;
    Out(cp, style, items);
}

void GlyphTextReader::Out(char32_t cp, const TextStyle& style, std::u32string& items)
{
    if (!styled_ || !(style == lastStyle_)) {
        items.push_back(StyleItem(style));
        lastStyle_ = style;
        styled_ = true;
    }
    items.push_back(cp);
}

void GlyphTextReader::ReleaseHeld(std::u32string& items, bool atLineEnd)
{
    if (held_ != Held::None) Out(0x0F0B, heldStyle_, items);
    // The space that the converter adds after a tsheg at a line end shows nothing.
    if (held_ == Held::TshegSpace && !atLineEnd) Out(' ', heldSpaceStyle_, items);
    held_ = Held::None;
}

void GlyphTextReader::FlushMarks(std::u32string& items)
{
    if (marks_.empty()) return;
    std::stable_sort(marks_.begin(), marks_.end(), [](char32_t a, char32_t b) {
        return TibetanMarkOrder(a) < TibetanMarkOrder(b);
    });
    FlushLines(items);
    for (const char32_t cp : marks_) Put(cp, marksStyle_, items);
    marks_.clear();
}

void GlyphTextReader::FlushLines(std::u32string& items)
{
    if (lineEndHeld_) items.push_back(kLineEnd);
    lineEndHeld_ = false;
}

UnicodeWriter::UnicodeWriter(const GlyphEncoding& encoding) : reader_(encoding) {}

void UnicodeWriter::Feed(std::string_view rtf, std::string& out)
{
    reader_.Feed(rtf, items_);
    Write(items_, out);
    items_.clear();
}

void UnicodeWriter::Finish(std::string& out)
{
    reader_.Finish(items_);
    Write(items_, out);
    items_.clear();
}

void UnicodeWriter::Write(std::u32string_view items, std::string& out)
{
    for (const char32_t item : items) {
        if (item == GlyphTextReader::kLineEnd)
            out.push_back('\n');
        else if (!GlyphTextReader::IsStyle(item))
            AppendUtf8(item, out);
    }
}

void WriteFromDocument(const std::string& rtfPath, const std::string& outPath,
                       const std::function<void(std::string_view, std::string&)>& feed,
                       const std::function<void(std::string&)>& finish)
{
    FileStream input(rtfPath, fmOpenRead | fmShareDenyNone);
    OutputGuard(rtfPath).Add(outPath);
    FileStream output(outPath, fmCreate);
    std::unique_ptr<char[]> chunk(new char[64 * 1024]);
    std::string bytes;
    for (std::int32_t n; (n = input.Read(chunk.get(), 64 * 1024)) > 0;) {
        feed(std::string_view(chunk.get(), static_cast<std::size_t>(n)), bytes);
        output.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        bytes.clear();
    }
    finish(bytes);
    output.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    output.Commit();
}

void WriteUnicodeFile(const std::string& rtfPath, const std::string& textPath,
                      const GlyphEncoding& encoding)
{
    UnicodeWriter writer(encoding);
    WriteFromDocument(
        rtfPath, textPath,
        [&writer](std::string_view piece, std::string& out) { writer.Feed(piece, out); },
        [&writer](std::string& out) { writer.Finish(out); });
}

}  // namespace acip
