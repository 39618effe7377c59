#include "engine/UnicodeRtfWriter.h"

#include <charconv>
#include <string>

namespace acip {

void UnicodeRtfWriter::Begin(std::string& out)
{
    if (begun_) return;
    out += kHeader;
    begun_ = true;
}

void UnicodeRtfWriter::Write(std::u32string_view items, std::string& out)
{
    Begin(out);
    out.reserve(out.size() + 7 * items.size());  // \uNNNN? for most
    for (const char32_t item : items) {
        if (item == GlyphTextReader::kLineEnd) {
            out += "\\par\n";
        } else if (GlyphTextReader::IsStyle(item)) {
            // A run of one style is one group.
            const TextStyle style = GlyphTextReader::StyleOf(item);
            const std::string font = std::to_string(style.latin ? kLatinFont : kTibetanFont);
            const std::string size = std::to_string(style.halfPoints);
            if (groupOpen_) out += '}';
            out += "{\\rtlch\\fcs1\\af" + font + "\\afs" + size + (style.bold ? "\\ab" : "") +
                   "\\ltrch\\fcs0\\f" + font + "\\fs" + size + (style.bold ? "\\b" : "") + ' ';
            groupOpen_ = true;
        } else {
            Character(item, out);
        }
    }
}

void UnicodeRtfWriter::Character(char32_t cp, std::string& out)
{
    if (cp == '\\' || cp == '{' || cp == '}') {
        out += '\\';
        out += static_cast<char>(cp);
    } else if (cp >= 0x20 && cp < 0x7F) {
        out += static_cast<char>(cp);
    } else if (cp == '\t') {
        out += "\\tab ";
    } else if (cp > 0xFFFF) {
        // Outside the Basic Multilingual Plane: the two halves of its surrogate pair.
        const char32_t v = cp - 0x10000;
        Character(0xD800 + (v >> 10), out);
        Character(0xDC00 + (v & 0x3FF), out);
    } else {
        // \uN takes a signed 16-bit number.
        const int n = cp < 0x8000 ? static_cast<int>(cp) : static_cast<int>(cp) - 0x10000;
        char escape[12] = {'\\', 'u'};
        char* end = std::to_chars(escape + 2, escape + sizeof escape - 1, n).ptr;
        *end++ = '?';
        out.append(escape, end);
    }
}

void UnicodeRtfWriter::End(std::string& out)
{
    Begin(out);
    if (groupOpen_) out += '}';
    groupOpen_ = false;
    out += "}\n";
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

}  // namespace acip
