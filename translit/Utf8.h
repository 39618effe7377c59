#pragma once

// UTF-8 for the converters: the length and code point of one character, appending a code point,
// and the Tibetan block's three-byte form (E0 BC..BF xx).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "translit/Translit.h"

namespace acip::translit {

// The code point of the valid character at p (at most end - p bytes) and its length; length 0:
// the bytes at p are no valid character (length of the invalid part in bad); length -1: they
// begin one that the bytes up to end do not finish.
struct Decoded {
    char32_t cp = 0;
    int length = 0;
    int bad = 1;
};

inline Decoded DecodeUtf8(const unsigned char* p, const unsigned char* end)
{
    Decoded d;
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        d.cp = b0;
        d.length = 1;
        return d;
    }
    int need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return d;  // a continuation byte or a byte that UTF-8 never has
    }
    for (int i = 1; i <= need; ++i) {
        if (p + i >= end) {
            d.length = -1;
            return d;
        }
        const unsigned char b = p[i];
        const unsigned char min = i == 1 ? lo : 0x80;
        const unsigned char max = i == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            d.bad = i;  // the maximal part that could have begun a character
            return d;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    d.cp = cp;
    d.length = need + 1;
    return d;
}

inline void AppendUtf8(std::string& out, char32_t cp)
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

// A Tibetan code point by its offset from U+0F00, as UTF-8.
inline void AppendTibetan(std::string& out, std::uint8_t t)
{
    const char bytes[3] = {'\xE0', static_cast<char>(0xBC | (t >> 6)),
                           static_cast<char>(0x80 | (t & 0x3F))};
    out.append(bytes, 3);
}

// Refuses text that starts as UTF-16 does: a byte order mark FF FE or FE FF, or a zero byte
// beside an ASCII one; looks at the first two bytes of the input, however it is cut.
class Utf16Guard {
public:
    void Check(std::string_view chunk)
    {
        while (seen_ < 2 && !chunk.empty()) {
            first_[seen_++] = static_cast<unsigned char>(chunk[0]);
            chunk.remove_prefix(1);
        }
        if (seen_ != 2 || checked_) return;
        checked_ = true;
        const unsigned char b0 = first_[0], b1 = first_[1];
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
            throw EncodingError("the text is UTF-16 (it starts with a byte order mark), not UTF-8");
        if ((b1 == 0 && b0 != 0 && b0 < 0x80) || (b0 == 0 && b1 != 0 && b1 < 0x80))
            throw EncodingError(
                "the text looks like UTF-16 (zero bytes between its letters), not UTF-8");
    }

private:
    unsigned char first_[2] = {};
    int seen_ = 0;
    bool checked_ = false;
};

}  // namespace acip::translit
