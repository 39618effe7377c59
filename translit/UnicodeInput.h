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
//   // What may be a syllable (KnownSyllables) and the number of tshegs after it: written as
//   // Syllable would, when the writer has it filed (and so it is a syllable, whole); false: it
//   // is read anew.
//   bool Known(std::string_view syllable, std::size_t tshegs, const char* limit,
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

// Past the tshegs at q.
inline const unsigned char* Tshegs(const unsigned char* q, const unsigned char* end)
{
    while (end - q >= 3 && q[0] == 0xE0 && q[1] == 0xBC && q[2] == 0x8B) q += 3;
    return q;
}

#if defined(__SSE2__)
// Of the 64 bytes at p, a bit at the first byte of each character that they hold whole and
// that is a letter (U+0F40..U+0FBF: the letters and vowel signs, and some code points that
// are in no syllable) or a tsheg.
struct TibetanBits {
    std::uint64_t letters, tshegs;
};

inline TibetanBits ClassifyTibetan(const unsigned char* p)
{
    std::uint64_t lead = 0, second = 0, last = 0, tshegSecond = 0, tshegLast = 0;
    for (int v = 0; v < 4; ++v) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + v);
        const auto bits = [v](__m128i m) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << 16 * v;
        };
        const auto is = [&x](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
        lead |= bits(is('\xE0'));
        second |= bits(_mm_or_si128(is('\xBD'), is('\xBE')));
        // A continuation byte 0x80..0xBF, signed, is below -64.
        last |= bits(_mm_cmplt_epi8(x, _mm_set1_epi8(-64)));
        tshegSecond |= bits(is('\xBC'));
        tshegLast |= bits(is('\x8B'));
    }
    return {lead & (second >> 1) & (last >> 2), lead & (tshegSecond >> 1) & (tshegLast >> 2)};
}
#endif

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

    // The syllables from p on that the sink has seen, with the tshegs after them, and the
    // characters between them that are in no syllable, one after another, at offset and on:
    // past the last of them (p when the first is none). With SSE2, 64 bytes are classed at
    // once (ClassifyTibetan) and the syllables in them read from their bits: each is a run of
    // letters that the sink has filed (and so is a syllable, whole: it ends at a character
    // that none has) that the 64 bytes hold with the tshegs after it.
    // (Apart from Scan, its registers are its own.)
    template <class Sink>
    [[gnu::noinline]] static const unsigned char* KnownSyllables(const unsigned char* p,
                                                                 const unsigned char* end,
                                                                 std::uint64_t offset, Sink& sink)
    {
#if defined(__SSE2__)
        const unsigned char* const start = p;
        // The 64 bytes and a key of a syllable that begins in them may be read; the characters
        // that begin up to byte 60 are whole.
        while (end - p >= 96) {
            const TibetanBits bits = ClassifyTibetan(p);
            int at = 0;  // the first byte not written
            // Every third bit from at on (those before at are of no account): the first bytes
            // of the characters from at on.
            std::uint64_t third = kEveryThird;
            for (;;) {
                // And bit 63, past them.
                const std::uint64_t chars = (third & kAll << at) | kPast;
                const int q = std::countr_zero(~bits.letters & chars);
                if (q > 60) break;  // the 64 bytes may end in the syllable
                const std::uint64_t at_ = offset + static_cast<std::uint64_t>(p + at - start);
                if (q == at) {
                    // A character of no syllable: as Scan hands it over.
                    const unsigned char* const c = p + at;
                    if (c[0] < 0x80) {
                        sink.Char(c[0], at_);
                        ++at;
                        third = third << 1 | 1;
                        continue;
                    }
                    if (c[0] != 0xE0 || (c[1] & 0xFC) != 0xBC || (c[2] & 0xC0) != 0x80) return c;
                    const auto t = static_cast<Tib>(((c[1] & 3) << 6) | (c[2] & 0x3F));
                    if (kInSyllable[t]) return c;
                    sink.Char(0x0F00 + t, at_);
                    at += 3;
                    continue;
                }
                const int u = std::countr_zero(~bits.tshegs & chars & kAll << q);
                if (u > 60) break;
                // Without a tsheg, the character after the run may be a mark of the syllable
                // (U+0F35, U+0F39, U+0FC6 ...); tested only then (most syllables end in a
                // tsheg), without a branch on each part.
                const unsigned char* const next = p + q;
                if (u == q &&
                    ((next[0] == 0xE0) & ((next[1] & 0xFC) == 0xBC) & ((next[2] & 0xC0) == 0x80) &
                     kInSyllable[((next[1] & 3) << 6) | (next[2] & 0x3F)]))
                    return p + at;
                if (!sink.Known(std::string_view(reinterpret_cast<const char*>(p + at),
                                                 static_cast<std::size_t>(q - at)),
                                static_cast<std::size_t>(u - q) / 3,
                                reinterpret_cast<const char*>(end), at_))
                    return p + at;
                at = u;
            }
            if (at == 0) break;
            p += at;
        }
#else
        (void)end, (void)offset, (void)sink;
#endif
        return p;
    }

    static constexpr std::uint64_t kEveryThird = 0x9249249249249249;  // bits 0, 3 ... 63
    static constexpr std::uint64_t kAll = ~std::uint64_t{0}, kPast = std::uint64_t{1} << 63;

    const WarningSink& warn_;
    std::string pending_;  // a unit that the last chunk left unfinished
    std::uint64_t pendingOffset_ = 0;
    std::string carry_;         // the open unit and the start of the next chunk
    std::uint64_t offset_ = 0;  // of the next chunk's first byte
    Utf16Guard utf16_;
};

}  // namespace acip::translit
