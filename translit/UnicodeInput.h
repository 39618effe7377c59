#pragma once

// The reading side of the two writers of Unicode input (to EWTS, to ACIP): UTF-8 in chunks,
// cut into syllables (runs of letters, vowel signs and marks, up to the next other character)
// and the characters between them, each handed to the writer with its byte offset. A syllable
// that a chunk leaves unfinished waits, copied, for the next chunk; so does a character cut by
// the chunk's end.
//
// The writer (Sink) has:
//   // A syllable (valid UTF-8, whole) and the tshegs right after it (their bytes in unit after
//   // the syllable's); bytes up to limit may be read.
//   void Syllable(std::string_view unit, std::size_t syllableBytes, const char* limit,
//                 std::uint64_t offset);
//   // The same for what may be a syllable (MeasureUnit): written as Syllable would, when it is
//   // one that the writer has filed (and so a syllable, whole); false: it is read anew.
//   bool Known(std::string_view unit, std::size_t syllableBytes, const char* limit,
//              std::uint64_t offset);
//   void Char(char32_t cp, std::uint64_t offset);  // any other character
//   void Invalid(std::uint64_t offset);            // bytes that are no UTF-8
// and turns a syllable into its stacks with ParseStacks when it needs them.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "translit/Letters.h"
#include "translit/Translit.h"
#include "translit/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace acip::translit {

// One stack of a syllable, its code points decomposed and its vowel signs in canonical order.
struct Stack {
    static constexpr int kMaxLetters = 8, kMaxVowels = 4, kMaxMarks = 6;
    Tib letters[kMaxLetters];  // its full letter, then the subjoined ones
    std::uint8_t codes[kMaxLetters];
    Tib vowels[kMaxVowels];
    Tib marks[kMaxMarks];
    std::uint8_t letterCount = 0, vowelCount = 0, markCount = 0;
    bool tsaPhru = false;
    bool orphan = false;  // signs with no full letter before them

    bool Single() const
    {
        return letterCount == 1 && vowelCount == 0 && markCount == 0 && !tsaPhru && !orphan &&
               codes[0] < kFixedWa;
    }
};

// Whether a code point belongs inside a syllable (a letter, vowel sign or mark).
inline bool InSyllable(char32_t cp)
{
    return cp >= 0x0F00 && cp <= 0x0FFF && kInSyllable[cp - 0x0F00];
}

// The stacks of a syllable (bytes as Syllable received them), into stacks (reused).
void ParseStacks(std::string_view bytes, std::vector<Stack>& stacks);

// The bytes of a syllable and of the unit that it makes with the tshegs after it.
struct UnitSize {
    std::size_t syllable = 0, unit = 0;
};

// Past the tshegs at q.
inline const unsigned char* Tshegs(const unsigned char* q, const unsigned char* end)
{
    while (end - q >= 3 && q[0] == 0xE0 && q[1] == 0xBC && q[2] == 0x8B) q += 3;
    return q;
}

// What may be a syllable at p and the tshegs after it: a run of characters of U+0F40..U+0FBF
// (the letters and vowel signs, three bytes each, and some code points that are in no
// syllable) that ends before the 32 bytes at p do, at a character that is no other part of a
// syllable; syllable 0 when the reading character by character must measure it. With SSE2, 32
// bytes are classed at once.
inline UnitSize MeasureUnit(const unsigned char* p, const unsigned char* end)
{
#if defined(__SSE2__)
    if (end - p < 36 || p[0] != 0xE0 || (p[1] != 0xBD && p[1] != 0xBE)) return {};
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const auto bits = [&a, &b](auto test) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(test(a))) |
               static_cast<std::uint32_t>(_mm_movemask_epi8(test(b))) << 16;
    };
    const std::uint32_t lead =
        bits([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8('\xE0')); });
    const std::uint32_t second = bits([](__m128i x) {
        return _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\xBD')),
                            _mm_cmpeq_epi8(x, _mm_set1_epi8('\xBE')));
    });
    // A continuation byte 0x80..0xBF, signed, is below -64.
    const std::uint32_t last =
        bits([](__m128i x) { return _mm_cmplt_epi8(x, _mm_set1_epi8(-64)); });
    // The first bytes of the ten characters that the 32 bytes hold whole.
    constexpr std::uint32_t kStarts = 0x09249249, kEnd = 1u << 30;
    const std::uint32_t chars = lead & (second >> 1) & (last >> 2);
    const int n = std::countr_zero((~chars & kStarts) | kEnd);
    if (n == 30) return {};
    const unsigned char* const q = p + n;
    const unsigned char* const u = Tshegs(q, end);
    // Without a tsheg, the character after the run may be a mark of the syllable (U+0F35,
    // U+0F39, U+0FC6 ...).
    if (u == q && q[0] == 0xE0 && (q[1] & 0xFC) == 0xBC && (q[2] & 0xC0) == 0x80 &&
        kInSyllable[((q[1] & 3) << 6) | (q[2] & 0x3F)])
        return {};
    return {static_cast<std::size_t>(n), static_cast<std::size_t>(u - p)};
#else
    (void)p, (void)end;
    return {};
#endif
}

// Latin text: the characters a Latin transliteration or a European language writes.
inline bool IsLatin(char32_t cp)
{
    return (cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0x036F) ||
           (cp >= 0x1E00 && cp <= 0x1EFF) || (cp >= 0x2000 && cp <= 0x20CF);
}

class UnicodeInput {
public:
    explicit UnicodeInput(const WarningSink& warn) : warn_(warn) { pending_.reserve(64); }

    template <class Sink>
    void Feed(std::string_view chunk, Sink& sink)
    {
        const auto data = reinterpret_cast<const unsigned char*>(chunk.data());
        const unsigned char* p = data;
        const unsigned char* const end = data + chunk.size();
        const std::uint64_t chunkBase = offset_;
        utf16_.Check(chunk);
        offset_ += chunk.size();
        if (!pending_.empty()) {
            // The unit left open, with enough of this chunk to finish it (a syllable is cut at
            // kMaxSyllableBytes), read from a copy; the rest of the chunk is read where it is.
            const std::size_t take = std::min(chunk.size(), kMaxSyllableBytes + 16);
            carry_.assign(pending_);
            carry_.append(chunk.data(), take);
            const auto c = reinterpret_cast<const unsigned char*>(carry_.data());
            const std::size_t consumed = static_cast<std::size_t>(
                Scan(c, c + carry_.size(), pendingOffset_, false, sink) - c);
            if (take == chunk.size()) {
                pendingOffset_ += consumed;
                pending_.assign(carry_, consumed);
                return;
            }
            p = data + (consumed - pending_.size());
            pending_.clear();
        }
        const unsigned char* left =
            Scan(p, end, chunkBase + static_cast<std::uint64_t>(p - data), false, sink);
        if (left < end) {
            pendingOffset_ = chunkBase + static_cast<std::uint64_t>(left - data);
            pending_.assign(reinterpret_cast<const char*>(left),
                            static_cast<std::size_t>(end - left));
        }
    }

    template <class Sink>
    void Finish(Sink& sink)
    {
        if (!pending_.empty()) FlushPending(sink);
    }

private:
    void Warn(std::uint64_t at, std::string_view what) const
    {
        if (warn_) warn_(at, what);
    }

    template <class Sink>
    void FlushPending(Sink& sink)
    {
        carry_.swap(pending_);
        pending_.clear();
        const auto u = reinterpret_cast<const unsigned char*>(carry_.data());
        Scan(u, u + carry_.size(), pendingOffset_, true, sink);
    }

    // Hands what lies from p to end to the sink, p being at offset base; returns where a unit
    // that the end leaves unfinished begins (end when none), unless complete says that nothing
    // follows.
    template <class Sink>
    const unsigned char* Scan(const unsigned char* p, const unsigned char* end, std::uint64_t base,
                              bool complete, Sink& sink)
    {
        const unsigned char* const begin = p;
        auto at = [&](const unsigned char* q) {
            return base + static_cast<std::uint64_t>(q - begin);
        };
        while (p < end) {
            if (*p < 0x80) {
                sink.Char(*p, at(p));
                ++p;
                continue;
            }
            if (const unsigned char* const known = KnownSyllables(p, end, at(p), sink);
                known != p) {
                p = known;
                continue;
            }
            Decoded d;
            if (end - p >= 3 && p[0] == 0xE0 && (p[1] & 0xFC) == 0xBC && (p[2] & 0xC0) == 0x80) {
                // The common case, a Tibetan character, without the general decoder.
                d.cp = 0x0F00 + static_cast<char32_t>(((p[1] & 3) << 6) | (p[2] & 0x3F));
                d.length = 3;
            } else {
                d = DecodeUtf8(p, end);
            }
            if (d.length < 0) {
                if (!complete) return p;
                d.length = 0;
                d.bad = static_cast<int>(end - p);
            }
            if (d.length == 0) {
                sink.Invalid(at(p));
                p += d.bad;
                continue;
            }
            if (!InSyllable(d.cp)) {
                sink.Char(d.cp, at(p));
                p += d.length;
                continue;
            }
            // A syllable: up to the first character that is none of its.
            const unsigned char* q = p + d.length;
            const unsigned char* const limit =
                end - p > static_cast<std::ptrdiff_t>(kMaxSyllableBytes) ? p + kMaxSyllableBytes
                                                                         : end;
            bool ended = false;
            while (q < end) {
                if (q >= limit) {
                    Warn(at(p), "syllable longer than 4096 bytes, cut there");
                    ended = true;
                    break;
                }
                if (end - q >= 3 && q[0] == 0xE0 && (q[1] & 0xFC) == 0xBC &&
                    (q[2] & 0xC0) == 0x80) {
                    // The common case, a Tibetan character, without the general decoder.
                    const auto t = static_cast<Tib>(((q[1] & 3) << 6) | (q[2] & 0x3F));
                    if (!kInSyllable[t]) {
                        ended = true;
                        break;
                    }
                    q += 3;
                    continue;
                }
                const Decoded e = DecodeUtf8(q, end);
                if (e.length < 0) break;
                if (e.length == 0 || !InSyllable(e.cp)) {
                    ended = true;
                    break;
                }
                q += e.length;
            }
            if (!ended && !complete) return p;
            // The tshegs after it go with it.
            const unsigned char* const u = Tshegs(q, end);
            sink.Syllable(
                std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(u - p)),
                static_cast<std::size_t>(q - p), reinterpret_cast<const char*>(end), at(p));
            p = u;
        }
        return end;
    }

    // The syllables from p on that the sink has seen (MeasureUnit, Known), one after another,
    // at offset and on: past the last of them (p when the first is none).
    template <class Sink>
    static const unsigned char* KnownSyllables(const unsigned char* p, const unsigned char* end,
                                               std::uint64_t offset, Sink& sink)
    {
        const unsigned char* const start = p;
        for (UnitSize size; (size = MeasureUnit(p, end)).syllable != 0; p += size.unit) {
            if (!sink.Known(std::string_view(reinterpret_cast<const char*>(p), size.unit),
                            size.syllable, reinterpret_cast<const char*>(end),
                            offset + static_cast<std::uint64_t>(p - start)))
                break;
        }
        return p;
    }

    const WarningSink& warn_;
    std::string pending_;  // a unit that the last chunk left unfinished
    std::uint64_t pendingOffset_ = 0;
    std::string carry_;         // the open unit and the start of the next chunk
    std::uint64_t offset_ = 0;  // of the next chunk's first byte
    Utf16Guard utf16_;
};

}  // namespace acip::translit
