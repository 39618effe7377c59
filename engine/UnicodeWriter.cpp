#include "engine/UnicodeWriter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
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

const std::array<GlyphEncoding::Glyph, 256>* GlyphEncoding::Glyphs(int font) const
{
    for (const Font& f : fonts_)
        if (f.number == font) return &f.glyphs;
    return nullptr;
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

TextStyle GlyphTextReader::StyleOf(const char* bytes)
{
    const auto byte = [bytes](int i) { return std::uint32_t{static_cast<std::uint8_t>(bytes[i])}; };
    const std::uint32_t bits = byte(0) | byte(1) << 8 | byte(2) << 16;
    return TextStyle{(bits & 1) != 0, (bits & 2) != 0, static_cast<int>(bits >> 2)};
}

void GlyphTextReader::TextOf(std::string_view styled, std::string& text)
{
    const char* at = styled.data();
    const char* const end = at + styled.size();
    while (at != end) {
        // The run up to the next mark: a byte of 0xFE or 0xFF. Eight at a time while there are
        // as many: a word holds one where one of its bytes, the lowest bit put aside, is all ones.
        const char* mark = at;
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
            for (; end - mark >= 8; mark += 8) {
                std::uint64_t word;
                std::memcpy(&word, mark, sizeof word);
                const std::uint64_t x = (word & (kOnes * 0xFE)) ^ (kOnes * 0xFE);
                const std::uint64_t found = (x - kOnes) & ~x & kHighs;
                if (found != 0) {
                    mark += std::countr_zero(found) / 8;
                    break;
                }
            }
        }
        while (mark != end && (static_cast<std::uint8_t>(*mark) & 0xFE) != 0xFE) ++mark;
        text.append(at, static_cast<std::size_t>(mark - at));
        if (mark == end) return;
        if (*mark == kLineEndByte) {
            text.push_back('\n');
            at = mark + 1;
        } else {
            at = mark + 4;  // kStyleByte and the style
        }
    }
}

GlyphTextReader::GlyphTextReader(const GlyphEncoding& encoding, Output output)
    : encoding_(encoding), styled_(output == Output::Styled)
{
    Group& group = groups_.back();
    group.glyphs = encoding_.Glyphs(0);
    group.fast = FastFontOf(group.glyphs);
    group.style.latin = group.glyphs == nullptr;
    group.styleItem = StyleItem(group.style);
}

void GlyphTextReader::Feed(std::string_view rtf, std::string& out)
{
    if (stagedLength_ != 0) Unstage();  // what a filed piece wrote, to the output it was for
    out_ = &out;
    tokenizer_.Feed(rtf);
    Read();
    NotePieceState();
}

void GlyphTextReader::Finish(std::string& out)
{
    if (stagedLength_ != 0) Unstage();
    out_ = &out;
    tokenizer_.Finish();
    Read();
    if (highSurrogate_ != 0) Unit(0);
    FlushMarks();
    ReleaseHeld(true);
    // The \par of the document's trailer ends its last line; it adds no empty line.
    if (lineEndHeld_ && !lastLineHadText_)
        lineEndHeld_ = false;
    else if (!lineEndHeld_ && lineHasText_)
        lineEndHeld_ = true;
    FlushLines();
    NotePieceState();
}

void GlyphTextReader::Read()
{
    for (RtfToken token; tokenizer_.Next(token);) Token(token);
}

void GlyphTextReader::Token(const RtfToken& token)
{
    using Kind = RtfToken::Kind;
    if (highSurrogate_ != 0 && token.kind != Kind::Unicode) Unit(0);
    switch (token.kind) {
    case Kind::GroupOpen: groups_.push_back(groups_.back()); return;
    case Kind::GroupClose:
        if (groups_.size() > 1) groups_.pop_back();
        return;
    case Kind::Word: Word(token); return;
    case Kind::Symbol:
        if (token.byte == '*') {
            tokenizer_.SkipGroup();  // an ignorable destination
        } else if (token.byte == '\r' || token.byte == '\n') {
            LineEnd();  // same as \par
        } else if (token.byte == '~') {
            FlushMarks();
            Emit(0x00A0);  // no-break space
        }
        return;
    case Kind::Text: Run(token.text); return;
    case Kind::Hex: Character(token.byte); return;
    case Kind::Unicode: Unit(token.unit); return;
    case Kind::Binary: return;
    }
}

void GlyphTextReader::Unit(char16_t unit)
{
    // A surrogate pair makes one character; a surrogate without its partner, U+FFFD.
    FlushMarks();
    const char16_t high = highSurrogate_;
    highSurrogate_ = 0;
    const bool isHigh = unit >= 0xD800 && unit < 0xDC00;
    const bool isLow = unit >= 0xDC00 && unit < 0xE000;
    if (high != 0 && !isLow) Emit(kReplacement);
    if (isHigh) {
        highSurrogate_ = unit;
        return;
    }
    if (unit == 0) return;
    if (!isLow)
        Emit(unit);
    else
        Emit(high != 0 ? 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00)
                       : kReplacement);
}

void GlyphTextReader::Word(const RtfToken& token)
{
    const std::string_view word = token.text;
    Group& group = groups_.back();
    if (IsDestinationWithoutText(word)) {
        tokenizer_.SkipGroup();
        return;
    }
    if (word == "par" || word == "line") {
        LineEnd();
        return;
    }
    if (word == "tab") {
        Character('\t');
        return;
    }
    if (word == "f" && token.hasParameter) {
        group.glyphs = encoding_.Glyphs(token.parameter);
        group.fast = FastFontOf(group.glyphs);
        group.style.latin = group.glyphs == nullptr;
    } else if (word == "fs" && token.hasParameter && token.parameter > 0) {
        group.style.halfPoints = token.parameter;
    } else if (word == "b") {
        group.style.bold = !token.hasParameter || token.parameter != 0;
    } else {
        return;
    }
    group.styleItem = StyleItem(group.style);
}

void GlyphTextReader::LineEnd()
{
    FlushMarks();
    ReleaseHeld(true);
    FlushLines();
    lineEndHeld_ = true;
    lastLineHadText_ = lineHasText_;
    lineHasText_ = false;
}

void GlyphTextReader::Character(std::uint8_t byte)
{
    const Group& group = groups_.back();
    if (group.glyphs == nullptr) {  // Latin text
        FlushMarks();
        Emit(MacRoman(byte));
        return;
    }
    const GlyphEncoding::Glyph& glyph = (*group.glyphs)[byte];
    if (glyph.text.empty()) {
        FlushMarks();
        Emit(kReplacement);
        return;
    }
    if (glyph.zeroAdvance) {
        if (marks_.size() + glyph.text.size() > kMaxMarks) FlushMarks();
        if (marks_.empty()) marksStyle_ = group.styleItem;
        marks_ += glyph.text;
        lineHasText_ = true;
        return;
    }
    FlushMarks();
    for (const char32_t cp : glyph.text) Emit(cp);
}

const GlyphTextReader::FastFont* GlyphTextReader::FastFontOf(
    const std::array<GlyphEncoding::Glyph, 256>* glyphs)
{
    if (glyphs == nullptr) return nullptr;
    for (const auto& font : fastFonts_)
        if (font->glyphs == glyphs) return font.get();
    auto font = std::make_unique<FastFont>();
    font->glyphs = glyphs;
    font->id = static_cast<std::uint16_t>(fastFonts_.size() + 1);
    for (std::size_t code = 0; code < 256; ++code) {
        const GlyphEncoding::Glyph& glyph = (*glyphs)[code];
        const std::u32string& text = glyph.text;
        if (text.empty() || text.size() > 3) continue;
        std::copy(text.begin(), text.end(), font->cp[code].begin());
        font->count[code] = static_cast<std::uint8_t>(text.size());
        const auto special = [](char32_t cp) {
            return cp == 0x0F0B || cp == U' ' || cp == 0x0F0D || cp == 0x0F0E || cp == 0x0F11 ||
                   cp == 0x0F08;
        };
        if (glyph.zeroAdvance) {
            if (text.size() == 1) font->kind[code] = kMark;
        } else if (text.size() == 1 && text[0] == 0x0F0B) {
            font->kind[code] = kTsheg;
        } else if (std::none_of(text.begin(), text.end(), special)) {
            font->kind[code] = kPlain;  // Put does no more than write its code points
        }
    }
    for (std::size_t code = 0; code < 256; ++code)
        font->glyph[code] = font->kind[code] == kPlain || font->kind[code] == kMark;
    const auto tshegs = std::count(font->kind.begin(), font->kind.end(), kTsheg);
    font->oneTsheg = tshegs == 1;
    if (font->oneTsheg)
        font->tshegCode = static_cast<std::uint8_t>(
            std::find(font->kind.begin(), font->kind.end(), kTsheg) - font->kind.begin());
    fastFonts_.push_back(std::move(font));
    return fastFonts_.back().get();
}

namespace {

bool IsLetter(char32_t cp)
{
    return (cp >= 0x0F40 && cp <= 0x0F6C) || (cp >= 0x0F90 && cp <= 0x0FBC);
}

// The UTF-8 of the tsheg and a space: what a held tsheg (3 bytes) or tsheg and space (4) write.
constexpr char kTshegSpace[] = "\xE0\xBC\x8B ";

}  // namespace

bool GlyphTextReader::RunCode(const FastFont& fast, std::uint8_t code, char32_t style)
{
    const std::uint8_t kind = fast.kind[code];
    if (kind == kMark && marks_.size() < kMaxMarks) {
        if (marks_.empty()) marksStyle_ = style;
        marks_.push_back(fast.cp[code][0]);
        lineHasText_ = true;
        return true;
    }
    if (kind != kPlain && kind != kTsheg) return false;
    if (!marks_.empty()) {
        Unstage();
        FlushMarks();
    }
    if (!StageRoom(4 + 3 * 4)) Unstage();
    if (held_ != Held::None) {  // released as Put releases it before a glyph
        Stage(0x0F0B);
        if (held_ == Held::TshegSpace) Stage(U' ');
        held_ = Held::None;
    }
    lineHasText_ = true;
    if (kind == kTsheg) {
        held_ = Held::Tsheg;
        heldStyle_ = style;
        heldAfter_ = lastLetter_;
        return true;
    }
    for (std::size_t i = 0; i < fast.count[code]; ++i) {
        const char32_t cp = fast.cp[code][i];
        if (IsLetter(cp)) lastLetter_ = cp;
        Stage(cp);
    }
    return true;
}

namespace {

// The unit at bytes (8 readable; see Memo) by the glyph table of its font: its length, 0 when it
// does not end within the 8 bytes; and its key, the codes zero-padded. Whether its first code is
// a plain glyph is for the caller to tell.
std::size_t UnitAt(const std::array<std::uint8_t, 256>& glyph, const std::uint8_t* bytes,
                   std::uint64_t& key)
{
    std::uint32_t glyphs = 0;  // plain glyphs and marks
    for (std::size_t i = 0; i < 8; ++i) glyphs |= std::uint32_t{glyph[bytes[i]]} << i;
    const auto letters = static_cast<std::size_t>(std::countr_one(glyphs));
    const auto others = static_cast<std::size_t>(std::countr_zero(glyphs >> letters | 0x100u));
    const std::size_t length = letters + others;
    if (others == 0 || length >= 8) return 0;  // it must end before the 8th byte
    std::memcpy(&key, bytes, sizeof key);
    if constexpr (std::endian::native == std::endian::little) {
        key &= (std::uint64_t{1} << (8 * length)) - 1;
    } else {
        std::uint8_t padded[8] = {};
        std::memcpy(padded, bytes, length);
        std::memcpy(&key, padded, sizeof key);
    }
    return length;
}

}  // namespace

const std::uint8_t* GlyphTextReader::RunFiled(const FastFont& fast, const std::uint8_t* at,
                                              const std::uint8_t* end, char32_t style)
{
    if (!memo_) return at;
    Held held = held_;
    char32_t lastLetter = lastLetter_, heldAfter = heldAfter_;
    const std::uint8_t* const first = at;
    while (end - at >= 8) {
        if (!StageRoom(4 + Memo::kText)) Unstage();
        std::uint64_t key;
        const std::size_t length = UnitAt(fast.glyph, at, key);
        if (length == 0) break;
        const Memo& memo = memo_[MemoSlot(key, fast.id)];
        // A filed unit begins with a plain glyph: the key tells it.
        if (memo.key != key || memo.font != fast.id || memo.length != length) break;
        // Its first glyph releases what is held. Whole blocks copied, the lengths saying how
        // much of them stays.
        char* to = staged_.data() + stagedLength_;
        std::memcpy(to, kTshegSpace, 4);
        to += held == Held::None ? 0 : held == Held::Tsheg ? 3 : 4;
        std::memcpy(to, memo.text.data(), Memo::kText);
        stagedLength_ = static_cast<std::size_t>(to - staged_.data()) + memo.textLength;
        held = memo.held;
        lastLetter = memo.lastLetter;
        heldAfter = memo.heldAfter;
        at += length;
    }
    if (at != first) {
        held_ = held;
        lastLetter_ = lastLetter;
        heldAfter_ = heldAfter;
        heldStyle_ = heldSpaceStyle_ = style;
        lineHasText_ = true;
    }
    return at;
}

std::size_t GlyphTextReader::RunUnit(const FastFont& fast, const std::uint8_t* bytes,
                                     char32_t style)
{
    std::uint64_t key;
    const std::size_t length = UnitAt(fast.glyph, bytes, key);
    if (length == 0 || fast.kind[bytes[0]] != kPlain || !IsLetter(fast.cp[bytes[0]][0])) return 0;
    if (!memo_) memo_ = ZeroTable<Memo>(kMemoSlots);
    // What is held goes out before its first glyph, as that glyph's Put writes it.
    if (!StageRoom(4)) Unstage();
    if (held_ != Held::None) Stage(0x0F0B);
    if (held_ == Held::TshegSpace) Stage(U' ');
    held_ = Held::None;
    // The text it gives, gathered apart, by the general rules.
    Unstage();
    std::string* const out = out_;
    std::string gathered;
    out_ = &gathered;
    for (std::size_t i = 0; i < length; ++i)
        if (!RunCode(fast, bytes[i], style)) {
            Unstage();
            Character(bytes[i]);
        }
    Unstage();
    out_ = out;
    out_->append(gathered);
    // File it when it fits, left nothing that it did not write, and wrote no style (all of it
    // is in the run's style).
    if (gathered.size() <= Memo::kText && marks_.empty() && !lineEndHeld_ &&
        lastStyle_ == style && (held_ == Held::None || heldStyle_ == style) &&
        (held_ != Held::TshegSpace || heldSpaceStyle_ == style)) {
        Memo& memo = memo_[MemoSlot(key, fast.id)];
        memo.key = key;
        memo.font = fast.id;
        memo.length = static_cast<std::uint8_t>(length);
        memo.held = held_;
        memo.lastLetter = static_cast<char16_t>(lastLetter_);
        memo.heldAfter = static_cast<char16_t>(heldAfter_);
        std::memcpy(memo.text.data(), gathered.data(), gathered.size());
        memo.textLength = static_cast<std::uint8_t>(gathered.size());
    }
    return length;
}

void GlyphTextReader::Run(std::string_view bytes)
{
    // Text bytes. The common ones of a glyph font, in the common state (no line end held, the
    // run's style already given and that of what is held), are done here as Character and Put
    // would do them, whole units at once from the memo; every other byte goes to Character.
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = at + bytes.size();
    const Group& group = groups_.back();
    while (at != end) {
        const FastFont* fast = group.fast;
        const char32_t style = group.styleItem;
        if (fast == nullptr || lineEndHeld_ || lastStyle_ != style ||
            (held_ != Held::None && heldStyle_ != style) ||
            (held_ == Held::TshegSpace && heldSpaceStyle_ != style)) {
            Unstage();
            Character(*at++);
            continue;
        }
        if (marks_.empty() && end - at >= 8) {
            const std::uint8_t* const after = RunFiled(*fast, at, end, style);
            if (after != at) {
                at = after;
                continue;
            }
            const std::size_t taken = RunUnit(*fast, at, style);
            if (taken != 0) {
                at += taken;
                continue;
            }
        }
        if (RunCode(*fast, *at, style)) {
            ++at;
            continue;
        }
        Unstage();
        Character(*at++);
    }
    Unstage();
}

void GlyphTextReader::NotePieceState()
{
    const Group& group = groups_.back();
    const char32_t style = group.styleItem;
    pieceReady_ = group.fast != nullptr && tokenizer_.AtRest() && highSurrogate_ == 0 &&
                  marks_.empty() && lastStyle_ == style &&
                  (held_ == Held::None || heldStyle_ == style) &&
                  (held_ != Held::TshegSpace || heldSpaceStyle_ == style);
    pieceContext_ = pieceReady_ ? std::uint64_t{group.fast->id} << 32 | style : 0;
}

void GlyphTextReader::ReadPiece(const RepeatedPiece& piece)
{
    const std::string_view bytes(piece.bytes, piece.length);
    // A piece is filed when it starts with a plain glyph whose first code point is a letter
    // and holds only glyph codes and \par: no group, no other control.
    bool fileable = pieceReady_ && !bytes.empty();
    if (fileable) {
        const FastFont& fast = *groups_.back().fast;
        const auto first = static_cast<std::uint8_t>(bytes[0]);
        fileable = fast.kind[first] == kPlain && IsLetter(fast.cp[first][0]);
        for (std::size_t i = 0; fileable && i < bytes.size(); ++i) {
            if (bytes[i] == '{' || bytes[i] == '}') fileable = false;
            if (bytes[i] != '\\') continue;
            fileable = bytes.substr(i, 5) == "\\par ";
            i += 4;
        }
    }
    if (!fileable) {
        Feed(bytes, *out_);
        return;
    }
    const std::uint64_t context = pieceContext_;
    // What its first glyph writes of what is held.
    std::string_view released;
    if (lineEndHeld_)
        released = styled_ ? std::string_view(&kLineEndByte, 1) : "\n";
    else if (held_ != Held::None)
        released = std::string_view(kTshegSpace, held_ == Held::Tsheg ? 3 : 4);
    if (stagedLength_ != 0) Unstage();
    const std::size_t before = out_->size();
    Feed(bytes, *out_);
    const std::string_view text = std::string_view(*out_).substr(before);
    if (!pieceReady_ || pieceContext_ != context || !text.starts_with(released) ||
        text.size() - released.size() > PieceMemo::kText)
        return;
    if (!pieceMemo_) pieceMemo_ = ZeroTable<PieceMemo>(kPieceSlots);
    PieceMemo& memo = pieceMemo_[piece.slot & (kPieceSlots - 1)];
    memo = PieceMemo{};
    memo.context = context;
    std::memcpy(memo.bytes.data(), bytes.data(), bytes.size());
    memo.length = static_cast<std::uint8_t>(bytes.size());
    memo.textLength = static_cast<std::uint8_t>(text.size() - released.size());
    std::memcpy(memo.text.data(), text.data() + released.size(), memo.textLength);
    const bool endsLine = bytes.find('\\') != std::string_view::npos;
    memo.after = static_cast<std::uint8_t>(
        static_cast<std::uint8_t>(held_) | (lineEndHeld_ ? PieceMemo::kLineEndHeld : 0) |
        (lineHasText_ ? PieceMemo::kLineHasText : 0) | (endsLine ? PieceMemo::kEndsLine : 0) |
        (lastLineHadText_ ? PieceMemo::kLastLineHadText : 0));
    memo.lastLetter = static_cast<char16_t>(lastLetter_);
    memo.heldAfter = static_cast<char16_t>(heldAfter_);
}

void GlyphTextReader::WriteFiledPiece(const PieceMemo& memo)
{
    if (!StageRoom(4 + PieceMemo::kText)) Unstage();
    // What is held goes out first, as the piece's first glyph writes it: a line end, or a tsheg
    // (and a space). Whole blocks copied, the lengths saying how much of them stays.
    char* to = staged_.data() + stagedLength_;
    if (lineEndHeld_) {
        *to++ = styled_ ? kLineEndByte : '\n';
    } else {
        std::memcpy(to, kTshegSpace, 4);
        to += held_ == Held::None ? 0 : held_ == Held::Tsheg ? 3 : 4;
    }
    std::memcpy(to, memo.text.data(), PieceMemo::kText);
    stagedLength_ = static_cast<std::size_t>(to - staged_.data()) + memo.textLength;
    held_ = static_cast<Held>(memo.after & 3);
    lineEndHeld_ = (memo.after & PieceMemo::kLineEndHeld) != 0;
    lineHasText_ = (memo.after & PieceMemo::kLineHasText) != 0;
    if ((memo.after & PieceMemo::kEndsLine) != 0)
        lastLineHadText_ = (memo.after & PieceMemo::kLastLineHadText) != 0;
    lastLetter_ = memo.lastLetter;
    heldAfter_ = memo.heldAfter;
    heldStyle_ = heldSpaceStyle_ = static_cast<char32_t>(pieceContext_);
}

void GlyphTextReader::Emit(char32_t cp)
{
    FlushLines();
    lineHasText_ = true;
    Put(cp, groups_.back().styleItem);
}

void GlyphTextReader::Put(char32_t cp, char32_t style)
{
    if (held_ != Held::None) {
        if (held_ == Held::Tsheg && cp == U' ') {
            held_ = Held::TshegSpace;
            heldSpaceStyle_ = style;
            return;
        }
        if (cp == 0x0F0D || cp == 0x0F0E || cp == 0x0F11 || cp == 0x0F08) {  // a shad
            // Before a shad Unicode Tibetan puts a space after a final KA or GA, and a tsheg
            // alone after a final NGA. The converter writes a tsheg there, and after GA (and the
            // G of NGA) a space too.
            const bool kaGa = heldAfter_ == 0x0F40 || heldAfter_ == 0x0F90 ||
                              heldAfter_ == 0x0F42 || heldAfter_ == 0x0F92;
            const bool nga = heldAfter_ == 0x0F44 || heldAfter_ == 0x0F94;
            if (kaGa || nga) {
                if (kaGa)
                    Out(' ', held_ == Held::TshegSpace ? heldSpaceStyle_ : heldStyle_);
                else
                    Out(0x0F0B, heldStyle_);
                held_ = Held::None;
                Out(cp, style);
                return;
            }
        }
        ReleaseHeld();
    }
    if (cp == 0x0F0B) {
        held_ = Held::Tsheg;
        heldStyle_ = style;
        heldAfter_ = lastLetter_;
        return;
    }
    if (IsLetter(cp)) lastLetter_ = cp;
    Out(cp, style);
}

void GlyphTextReader::Out(char32_t cp, char32_t style)
{
    if (styled_ && style != lastStyle_) {
        const std::uint32_t bits = style - kStyle;
        const char mark[4] = {kStyleByte, static_cast<char>(bits & 0xFF),
                              static_cast<char>(bits >> 8 & 0xFF),
                              static_cast<char>(bits >> 16 & 0xFF)};
        out_->append(mark, sizeof mark);
    }
    lastStyle_ = style;
    char bytes[4];
    out_->append(bytes, Utf8(cp, bytes));
}

void GlyphTextReader::ReleaseHeld(bool atLineEnd)
{
    if (held_ != Held::None) Out(0x0F0B, heldStyle_);
    // The space that the converter adds after a tsheg at a line end shows nothing.
    if (held_ == Held::TshegSpace && !atLineEnd) Out(' ', heldSpaceStyle_);
    held_ = Held::None;
}

void GlyphTextReader::FlushMarks()
{
    if (marks_.empty()) return;
    // Into Unicode's order, keeping the order of marks of one rank: an insertion sort, as a
    // stack carries a few.
    for (std::size_t i = 1; i < marks_.size(); ++i) {
        const char32_t mark = marks_[i];
        const int rank = TibetanMarkOrder(mark);
        std::size_t j = i;
        for (; j > 0 && TibetanMarkOrder(marks_[j - 1]) > rank; --j) marks_[j] = marks_[j - 1];
        marks_[j] = mark;
    }
    FlushLines();
    for (const char32_t cp : marks_) Put(cp, marksStyle_);
    marks_.clear();
}

void GlyphTextReader::FlushLines()
{
    if (!lineEndHeld_) return;
    lineEndHeld_ = false;
    out_->push_back(styled_ ? kLineEndByte : '\n');
}

std::size_t Utf8(char32_t cp, char* to)
{
    if (cp < 0x80) {
        to[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        to[0] = static_cast<char>(0xC0 | (cp >> 6));
        to[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        to[0] = static_cast<char>(0xE0 | (cp >> 12));
        to[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        to[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    to[0] = static_cast<char>(0xF0 | (cp >> 18));
    to[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    to[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    to[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

UnicodeWriter::UnicodeWriter(const GlyphEncoding& encoding) : reader_(encoding) {}

void UnicodeWriter::Feed(std::string_view rtf, std::string& out)
{
    reader_.Feed(rtf, out);
}

void UnicodeWriter::Finish(std::string& out)
{
    reader_.Finish(out);
}

}  // namespace acip
