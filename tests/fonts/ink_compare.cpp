// ink_compare: how closely the glyph fonts draw what Noto Serif Tibetan draws for the same text.
//
// Each item is glyph-font text (runs of a font number and its bytes, read as Mac Roman, as the
// fonts' code maps are keyed) and its Unicode. Both are shaped with HarfBuzz (the glyph runs
// split into script runs as LibreOffice splits them) and drawn with FreeType at the same size
// from one pen position and baseline. The ink of each is compared with the other's: precision is
// the share of the glyph fonts' ink within the radius of Noto's ink, recall the share of Noto's
// ink within the radius of the glyph fonts' ink, and the F-score their harmonic mean (1: the same
// shape in the same place). Each output line holds "F \t precision \t recall" of an input line.
// With --glyphs nothing is drawn nor compared: each output line starts with the glyph fonts'
// glyphs as HarfBuzz shapes them, "NAME@X,Y ..." (X from the item's start, Y the offset, in 1/64
// px) followed by the pen after the last glyph, so that two sets of fonts can be compared.
//
//     ink_compare --reference NOTO.ttf --font 42=Zhonkar.ttf [--font N=FILE ...]
//                 [--syllables TABLES_DIR] [--ppem 64] [--radius 2] [--threads N]
//                 [--draw DIR] [--glyphs] < items > scores
//
// Input lines are items, "UNICODE \t FONT \t TEXT [\t FONT \t TEXT ...]" with the text in UTF-8;
// with --syllables they are ACIP syllables, "ACIP [\t UNICODE]", which the converter converts,
// each alone on a line, with the tables of TABLES_DIR. The glyph runs of a syllable are those of
// its paragraph without the tsheg that the line end writes after it; its Unicode is the one given,
// or else the converter's Unicode text of it. Each output line then goes on with
// "\t LATIN \t UNICODE \t RUNS": LATIN 1 when some of the syllable is Latin text (a cluster that
// no table knows), the Unicode compared, and the runs as "FONT:HEX" separated by spaces.
//
// --draw writes DIR/NNNNNN.ppm for every item: the glyph fonts' drawing, Noto's, and both over
// each other (blue: only the glyph fonts, red: only Noto, black: both).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/ClusterTable.h"
#include "engine/ConvertACIP.h"
#include "outputs/GlyphTextReader.h"
#include "rtf/RtfTokenizer.h"

namespace {

struct Options {
    std::string reference;
    std::map<int, std::string> fonts;
    std::string tables;  // --syllables
    int ppem = 64;
    int radius = 2;
    unsigned threads = 0;
    std::string drawDir;
    bool glyphs = false;  // --glyphs
};

struct Run {
    int font = 0;
    std::string bytes;    // glyph codes (syllables)
    std::u32string text;  // the characters shaped
};

struct Item {
    std::u32string unicode;
    std::vector<Run> runs;
    bool latin = false;
};

struct Score {
    double f = 0, precision = 0, recall = 0;
};

// Glyph codes as the characters they are read as (Mac Roman), as the fonts' code maps are keyed.
std::u32string FromMacRoman(std::string_view bytes)
{
    std::u32string text;
    for (unsigned char byte : bytes) text += acip::MacRoman(byte);
    return text;
}

std::u32string FromUtf8(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = static_cast<unsigned char>(text[i++]);
        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more) c &= 0x3F >> more;
        for (int k = 0; k < more && i < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
        out += c;
    }
    return out;
}

std::string ToUtf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Positions are kept in 1/64 pixel; glyph bitmaps are cached at quarter-pixel offsets.
constexpr int kSub = 4;

// A glyph's ink at one sub-pixel offset: rows of 64-bit words, bit x % 64 of word x / 64 is
// pixel x; and a digest of it, so that equal ink is found without drawing.
struct GlyphInk {
    int left = 0, top = 0, width = 0, rows = 0, words = 0;  // top: rows above the baseline
    std::vector<std::uint64_t> bits;
    std::uint64_t digest = 0;
};

class Face {
public:
    Face(FT_Library library, const std::string& path, int ppem)
    {
        if (FT_New_Face(library, path.c_str(), 0, &face_) != 0)
            throw std::runtime_error("cannot open font '" + path + "'");
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(ppem));
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
        if (blob == nullptr) throw std::runtime_error("cannot read font '" + path + "'");
        hb_face_t* face = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
        font_ = hb_font_create(face);
        hb_face_destroy(face);
        hb_font_set_scale(font_, ppem * 64, ppem * 64);
    }
    ~Face()
    {
        hb_font_destroy(font_);
        FT_Done_Face(face_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    hb_font_t* Hb() const { return font_; }

    const GlyphInk& Ink(unsigned glyph, int subX, int subY)
    {
        const std::uint64_t key = (std::uint64_t{glyph} << 8) | (subX << 4) | subY;
        auto found = cache_.find(key);
        if (found != cache_.end()) return found->second;
        GlyphInk& ink = cache_[key];
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return ink;
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return ink;
        FT_Outline_Translate(&slot->outline, subX * 64 / kSub, subY * 64 / kSub);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return ink;
        const FT_Bitmap& bitmap = slot->bitmap;
        ink.left = slot->bitmap_left;
        ink.top = slot->bitmap_top;
        ink.width = static_cast<int>(bitmap.width);
        ink.rows = static_cast<int>(bitmap.rows);
        ink.words = (ink.width + 63) / 64;
        ink.bits.assign(static_cast<std::size_t>(ink.words) * ink.rows, 0);
        std::uint64_t digest = 0xcbf29ce484222325ull ^ (std::uint64_t(ink.width) << 32) ^
                               std::uint64_t(ink.rows) ^ (std::uint64_t(ink.left + 4096) << 48) ^
                               (std::uint64_t(ink.top + 4096) << 16);
        for (int y = 0; y < ink.rows; ++y) {
            std::uint64_t* row = &ink.bits[static_cast<std::size_t>(y) * ink.words];
            for (int x = 0; x < ink.width; ++x)
                if (bitmap.buffer[y * bitmap.pitch + x] >= 128)
                    row[x >> 6] |= std::uint64_t{1} << (x & 63);
            for (int w = 0; w < ink.words; ++w) digest = (digest ^ row[w]) * 0x100000001b3ull;
        }
        ink.digest = digest;
        return ink;
    }

private:
    FT_Face face_ = nullptr;
    hb_font_t* font_ = nullptr;
    std::unordered_map<std::uint64_t, GlyphInk> cache_;
};

// A glyph drawn at a place: pixel position of its origin (y grows downwards).
struct Placed {
    const GlyphInk* ink;
    int x, y;
};

// A buffer holding text shaped in face (the caller destroys it).
hb_buffer_t* Shaped(Face& face, std::u32string_view text, hb_script_t script)
{
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    if (script != HB_SCRIPT_INVALID) hb_buffer_set_script(buffer, script);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.Hb(), buffer, nullptr, 0);
    return buffer;
}

// Shapes text in face and places its glyphs from pen (in 1/64 px, y upwards); returns the pen
// after the text.
long Shape(Face& face, std::u32string_view text, hb_script_t script, long pen,
           std::vector<Placed>& out)
{
    hb_buffer_t* buffer = Shaped(face, text, script);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned i = 0; i < count; ++i) {
        const long x = pen + positions[i].x_offset;
        const long y = positions[i].y_offset;
        // Whole pixels and the quarter pixel within, rounded.
        const long qx = (x * kSub + 32) >> 6, qy = (y * kSub + 32) >> 6;
        const long px = qx >= 0 ? qx / kSub : -((-qx + kSub - 1) / kSub);
        const long py = qy >= 0 ? qy / kSub : -((-qy + kSub - 1) / kSub);
        const GlyphInk& ink = face.Ink(infos[i].codepoint, static_cast<int>(qx - px * kSub),
                                       static_cast<int>(qy - py * kSub));
        out.push_back({&ink, static_cast<int>(px), static_cast<int>(-py)});
        pen += positions[i].x_advance;
    }
    hb_buffer_destroy(buffer);
    return pen;
}

// Splits text into runs of one script, characters of the common and inherited scripts joining
// the run they stand in, as LibreOffice itemizes text before shaping it: a Greek letter or a
// private-use character (of no script) after a Latin letter starts a new run.
std::vector<std::pair<hb_script_t, std::u32string>> ScriptRuns(std::u32string_view text)
{
    std::vector<std::pair<hb_script_t, std::u32string>> runs;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    hb_script_t current = HB_SCRIPT_COMMON;
    std::u32string run;
    for (char32_t c : text) {
        const hb_script_t script = hb_unicode_script(unicode, c);
        const bool weak = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED;
        if (!weak && current != HB_SCRIPT_COMMON && script != current) {
            runs.emplace_back(current, run);
            run.clear();
        }
        if (!weak) current = script;
        run += c;
    }
    if (!run.empty()) runs.emplace_back(current, run);
    return runs;
}

// A bit image: rows of 64-bit words, bit x % 64 of word x / 64 is pixel x.
struct Bits {
    int width = 0, height = 0, words = 0;
    std::vector<std::uint64_t> data;
    Bits(int w, int h) : width(w), height(h), words((w + 63) / 64 + 1), data(std::size_t(words) * h)
    {
    }
    std::uint64_t* Row(int y) { return data.data() + std::size_t(y) * words; }
    const std::uint64_t* Row(int y) const { return data.data() + std::size_t(y) * words; }
    bool Get(int x, int y) const { return (Row(y)[x >> 6] >> (x & 63)) & 1; }
};

void Draw(const std::vector<Placed>& placed, int originX, int originY, Bits& bits)
{
    for (const Placed& p : placed) {
        const GlyphInk& ink = *p.ink;
        const int x0 = originX + p.x + ink.left, y0 = originY + p.y - ink.top;
        const int word = x0 >> 6, shift = x0 & 63;
        for (int y = 0; y < ink.rows; ++y) {
            const std::uint64_t* from = &ink.bits[std::size_t(y) * ink.words];
            std::uint64_t* to = bits.Row(y0 + y) + word;
            for (int w = 0; w < ink.words; ++w) {
                to[w] |= from[w] << shift;
                if (shift) to[w + 1] |= from[w] >> (64 - shift);
            }
        }
    }
}

long Count(const Bits& bits)
{
    long n = 0;
    for (std::uint64_t w : bits.data) n += std::popcount(w);
    return n;
}

// A row shifted by d pixels (d > 0: towards higher x), OR-ed into out.
void OrShifted(const std::uint64_t* row, int words, int d, std::uint64_t* out)
{
    for (int i = 0; i < words; ++i) {
        std::uint64_t v = 0;
        if (d >= 0) {
            v = row[i] << d;
            if (d && i > 0) v |= row[i - 1] >> (64 - d);
        } else {
            v = row[i] >> -d;
            if (i + 1 < words) v |= row[i + 1] << (64 + d);
        }
        out[i] |= v;
    }
}

// Every pixel within radius of an ink pixel of bits (a disc): each row spread sideways as far as
// the disc reaches at each height, then the rows above and below OR-ed together.
Bits Dilate(const Bits& bits, int radius)
{
    std::vector<Bits> wide;
    for (int reach = 0; reach <= radius; ++reach) {
        Bits spread(bits.width, bits.height);
        for (int y = 0; y < bits.height; ++y)
            for (int dx = -reach; dx <= reach; ++dx)
                OrShifted(bits.Row(y), bits.words, dx, spread.Row(y));
        wide.push_back(std::move(spread));
    }
    Bits out(bits.width, bits.height);
    for (int dy = -radius; dy <= radius; ++dy) {
        int reach = 0;
        while ((reach + 1) * (reach + 1) + dy * dy <= radius * radius) ++reach;
        for (int y = std::max(0, -dy); y < std::min(bits.height, bits.height - dy); ++y) {
            const std::uint64_t* from = wide[reach].Row(y + dy);
            std::uint64_t* to = out.Row(y);
            for (int w = 0; w < bits.words; ++w) to[w] |= from[w];
        }
    }
    return out;
}

long CountCommon(const Bits& a, const Bits& b)
{
    long n = 0;
    for (std::size_t i = 0; i < a.data.size(); ++i) n += std::popcount(a.data[i] & b.data[i]);
    return n;
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    void Add(const std::vector<Placed>& placed)
    {
        for (const Placed& p : placed) {
            if (p.ink->width == 0) continue;
            x0 = std::min(x0, p.x + p.ink->left);
            x1 = std::max(x1, p.x + p.ink->left + p.ink->width);
            y0 = std::min(y0, p.y - p.ink->top);
            y1 = std::max(y1, p.y - p.ink->top + p.ink->rows);
        }
    }
};

// The placed ink of a drawing, order aside: two drawings with equal lists have equal ink.
std::vector<std::tuple<std::uint64_t, int, int>> Signature(const std::vector<Placed>& placed)
{
    std::vector<std::tuple<std::uint64_t, int, int>> out;
    for (const Placed& p : placed)
        if (p.ink->width) out.emplace_back(p.ink->digest, p.x, p.y);
    std::sort(out.begin(), out.end());
    return out;
}

void WritePicture(const std::string& path, const Bits& ours, const Bits& noto)
{
    const int w = ours.width, h = ours.height, gap = 4, total = 3 * w + 2 * gap;
    std::vector<std::uint8_t> rgb(std::size_t(total) * h * 3, 255);
    auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &rgb[(std::size_t(y) * total + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool a = ours.Get(x, y), b = noto.Get(x, y);
            if (a) put(x, y, 0, 0, 0);
            if (b) put(w + gap + x, y, 0, 0, 0);
            if (a && b)
                put(2 * (w + gap) + x, y, 0, 0, 0);
            else if (a)
                put(2 * (w + gap) + x, y, 40, 90, 255);
            else if (b)
                put(2 * (w + gap) + x, y, 255, 60, 40);
        }
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << total << " " << h << "\n255\n";
    file.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (!file) throw std::runtime_error("cannot write '" + path + "'");
}

class Comparer {
public:
    explicit Comparer(const Options& options) : options_(options)
    {
        if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType failed");
        if (!options.reference.empty())
            reference_ = std::make_unique<Face>(library_, options.reference, options.ppem);
        for (const auto& [number, path] : options.fonts)
            fonts_[number] = std::make_unique<Face>(library_, path, options.ppem);
    }
    ~Comparer()
    {
        reference_.reset();
        fonts_.clear();
        FT_Done_FreeType(library_);
    }
    Comparer(const Comparer&) = delete;
    Comparer& operator=(const Comparer&) = delete;

    // The glyphs of the item's runs as HarfBuzz shapes them, each as "NAME@X,Y" (X from the
    // start of the item, in 1/64 px), and the pen after the last one.
    std::string Glyphs(const Item& item)
    {
        std::string out;
        long pen = 0;
        for (const Run& run : item.runs) {
            Face& face = FontOf(run);
            for (const auto& [script, text] : ScriptRuns(run.text)) {
                hb_buffer_t* buffer = Shaped(face, text, script);
                unsigned count = 0;
                const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
                const hb_glyph_position_t* positions =
                    hb_buffer_get_glyph_positions(buffer, &count);
                for (unsigned i = 0; i < count; ++i) {
                    char name[64];
                    hb_font_get_glyph_name(face.Hb(), infos[i].codepoint, name, sizeof name);
                    out += name;
                    out += '@' + std::to_string(pen + positions[i].x_offset) + ',' +
                           std::to_string(positions[i].y_offset) + ' ';
                    pen += positions[i].x_advance;
                }
                hb_buffer_destroy(buffer);
            }
        }
        return out + std::to_string(pen);
    }

    Score Compare(const Item& item, const std::string& picture)
    {
        std::vector<Placed> ours, noto;
        long pen = 0;
        for (const Run& run : item.runs)
            for (const auto& [script, text] : ScriptRuns(run.text))
                pen = Shape(FontOf(run), text, script, pen, ours);
        Shape(*reference_, item.unicode, HB_SCRIPT_INVALID, 0, noto);
        if (picture.empty() && Signature(ours) == Signature(noto)) return {1, 1, 1};
        Box box;
        box.Add(ours);
        box.Add(noto);
        if (box.x1 < box.x0) return {1, 1, 1};
        const int margin = options_.radius + 1;
        const int w = box.x1 - box.x0 + 2 * margin, h = box.y1 - box.y0 + 2 * margin;
        Bits a(w, h), b(w, h);
        Draw(ours, margin - box.x0, margin - box.y0, a);
        Draw(noto, margin - box.x0, margin - box.y0, b);
        if (!picture.empty()) WritePicture(picture, a, b);
        const long inkA = Count(a), inkB = Count(b);
        if (inkA == 0 || inkB == 0) return {inkA == inkB ? 1.0 : 0.0, 0, 0};
        Score score;
        score.precision = double(CountCommon(a, Dilate(b, options_.radius))) / inkA;
        score.recall = double(CountCommon(b, Dilate(a, options_.radius))) / inkB;
        const double sum = score.precision + score.recall;
        score.f = sum > 0 ? 2 * score.precision * score.recall / sum : 0;
        return score;
    }

private:
    Face& FontOf(const Run& run)
    {
        auto font = fonts_.find(run.font);
        if (font == fonts_.end())
            throw std::runtime_error("no file given for font " + std::to_string(run.font));
        return *font->second;
    }

    const Options& options_;
    FT_Library library_ = nullptr;
    std::unique_ptr<Face> reference_;
    std::map<int, std::unique_ptr<Face>> fonts_;
};

std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

std::string Where(long number)
{
    return "line " + std::to_string(number) + ": ";
}

int ParseFont(std::string_view field, long number)
{
    int font = 0;
    for (char c : field) {
        if (c < '0' || c > '9' || font > 1000)
            throw std::runtime_error(Where(number) + "font '" + std::string(field) +
                                     "' is not a number");
        font = font * 10 + (c - '0');
    }
    if (field.empty()) throw std::runtime_error(Where(number) + "empty font number");
    return font;
}

std::vector<Item> ReadItems(std::istream& in)
{
    std::vector<Item> items;
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        const auto fields = SplitTabs(line);
        if (fields.size() % 2 == 0)
            throw std::runtime_error(Where(number) +
                                     "expected UNICODE followed by FONT TEXT pairs");
        Item item{FromUtf8(fields[0]), {}, false};
        for (std::size_t i = 1; i < fields.size(); i += 2)
            item.runs.push_back({ParseFont(fields[i], number), {}, FromUtf8(fields[i + 1])});
        items.push_back(std::move(item));
    }
    return items;
}

// The paragraphs of a converted document: its glyph-font runs (and whether Latin text is there).
std::vector<Item> DocumentParagraphs(std::string_view rtf)
{
    std::vector<Item> paragraphs(1);
    acip::RtfTokenizer tokenizer;
    tokenizer.Feed(rtf);
    tokenizer.Finish();
    std::vector<int> fonts{0};
    acip::RtfToken token;
    auto add = [&](std::string_view bytes) {
        Item& item = paragraphs.back();
        const int font = fonts.back();
        if (font == 3) {
            if (bytes.find_first_not_of(' ') != std::string_view::npos) item.latin = true;
            return;
        }
        if (item.runs.empty() || item.runs.back().font != font) item.runs.push_back({font, {}, {}});
        item.runs.back().bytes += bytes;
    };
    while (tokenizer.Next(token)) {
        switch (token.kind) {
        case acip::RtfToken::Kind::GroupOpen: fonts.push_back(fonts.back()); break;
        case acip::RtfToken::Kind::GroupClose:
            if (fonts.size() > 1) fonts.pop_back();
            break;
        case acip::RtfToken::Kind::Word:
            if (token.text == "fonttbl") {
                tokenizer.SkipGroup();
            } else if (token.text == "f" && token.hasParameter) {
                fonts.back() = token.parameter;
            } else if (token.text == "par") {
                paragraphs.emplace_back();
            }
            break;
        case acip::RtfToken::Kind::Text: add(token.text); break;
        case acip::RtfToken::Kind::Hex:
            add(std::string_view(reinterpret_cast<const char*>(&token.byte), 1));
            break;
        default: break;
        }
    }
    return paragraphs;
}

// ACIP syllables, each converted alone on its line, with their glyph runs and Unicode.
std::vector<Item> ConvertSyllables(std::istream& in, const std::string& tables)
{
    std::vector<std::string> given;
    std::string input, line;
    for (long number = 1; std::getline(in, line); ++number) {
        const auto fields = SplitTabs(line);
        if (fields.size() > 2 || fields[0].find_first_of("\r\n") != std::string_view::npos)
            throw std::runtime_error(Where(number) + "expected ACIP [\\t UNICODE]");
        input.append(fields[0]).append("\r\n");
        given.emplace_back(fields.size() == 2 ? fields[1] : std::string_view());
    }
    std::vector<acip::ClusterTables::Problem> problems;
    acip::CConvertACIP converter(acip::ClusterTables::Load(tables, &problems));
    if (!problems.empty())
        throw std::runtime_error("table '" + problems[0].path + "': " + problems[0].reason);
    const acip::BufferDocuments documents = converter.ConvertBuffer(input, {"unicode"});
    std::vector<Item> items = DocumentParagraphs(documents.rtf);
    std::vector<std::string_view> texts;
    std::string_view text = documents.outputs.at("unicode");
    for (std::size_t at; (at = text.find('\n')) != std::string_view::npos;) {
        texts.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    if (items.size() < given.size() || texts.size() < given.size())
        throw std::runtime_error("the converter gave " + std::to_string(items.size()) +
                                 " paragraphs and " + std::to_string(texts.size()) + " lines for " +
                                 std::to_string(given.size()) + " syllables");
    items.resize(given.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        // The tsheg that the line end writes after the syllable is not part of it.
        while (!item.runs.empty() && item.runs.back().font == 42) {
            std::string& bytes = item.runs.back().bytes;
            const std::size_t keep = bytes.find_last_not_of("- ");
            if (keep + 1 == bytes.size()) break;
            bytes.erase(keep == std::string::npos ? 0 : keep + 1);
            if (bytes.empty()) item.runs.pop_back();
        }
        for (Run& run : item.runs) run.text = FromMacRoman(run.bytes);
        std::u32string unicode = FromUtf8(given[i].empty() ? texts[i] : given[i]);
        while (!unicode.empty() && (unicode.back() == U'\u0F0B' || unicode.back() == U' '))
            unicode.pop_back();
        item.unicode = std::move(unicode);
    }
    return items;
}

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--glyphs") {
            options.glyphs = true;
            continue;
        }
        if (i + 1 >= argc) throw std::runtime_error("option " + arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--reference") {
            options.reference = value;
        } else if (arg == "--font") {
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos) throw std::runtime_error("--font takes NUMBER=FILE");
            options.fonts[std::stoi(value.substr(0, eq))] = value.substr(eq + 1);
        } else if (arg == "--syllables") {
            options.tables = value;
        } else if (arg == "--ppem") {
            options.ppem = std::stoi(value);
        } else if (arg == "--radius") {
            options.radius = std::stoi(value);
        } else if (arg == "--threads") {
            options.threads = static_cast<unsigned>(std::stoi(value));
        } else if (arg == "--draw") {
            options.drawDir = value;
        } else {
            throw std::runtime_error("unknown option " + arg);
        }
    }
    if ((options.reference.empty() && !options.glyphs) || options.fonts.empty())
        throw std::runtime_error("--reference (or --glyphs) and at least one --font are needed");
    if (options.ppem <= 0 || options.radius < 0) throw std::runtime_error("bad --ppem or --radius");
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        std::ios::sync_with_stdio(false);
        const Options options = ParseOptions(argc, argv);
        const bool syllables = !options.tables.empty();
        const std::vector<Item> items =
            syllables ? ConvertSyllables(std::cin, options.tables) : ReadItems(std::cin);
        std::vector<Score> scores(items.size());
        std::vector<std::string> glyphs(options.glyphs ? items.size() : 0);
        unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
        threads = std::max(1u, std::min<unsigned>(threads, unsigned(items.size() / 64 + 1)));
        // Each worker has its own FreeType faces and glyph caches; items are dealt out in turn.
        std::vector<std::string> errors(threads);
        auto work = [&](unsigned worker) {
            try {
                Comparer comparer(options);
                for (std::size_t i = worker; i < items.size(); i += threads) {
                    if (options.glyphs) {
                        glyphs[i] = comparer.Glyphs(items[i]);
                        continue;
                    }
                    char name[32];
                    std::snprintf(name, sizeof name, "/%06zu.ppm", i + 1);
                    scores[i] = comparer.Compare(
                        items[i], options.drawDir.empty() ? std::string() : options.drawDir + name);
                }
            } catch (const std::exception& error) {
                errors[worker] = error.what();
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
        work(0);
        for (std::thread& t : pool) t.join();
        for (const std::string& error : errors)
            if (!error.empty()) throw std::runtime_error(error);
        std::string out;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (options.glyphs) {
                out += glyphs[i];
            } else {
                char numbers[64];
                std::snprintf(numbers, sizeof numbers, "%.4f\t%.4f\t%.4f", scores[i].f,
                              scores[i].precision, scores[i].recall);
                out += numbers;
            }
            if (syllables) {
                out += items[i].latin ? "\t1\t" : "\t0\t";
                out += ToUtf8(items[i].unicode);
                out += '\t';
                for (std::size_t r = 0; r < items[i].runs.size(); ++r) {
                    if (r) out += ' ';
                    out +=
                        std::to_string(items[i].runs[r].font) + ':' + Hex(items[i].runs[r].bytes);
                }
            }
            out += '\n';
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ink_compare: %s\n", error.what());
        return 1;
    }
    return 0;
}
