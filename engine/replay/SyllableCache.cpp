// The planning of a run of syllable units for the replay: their spans, keys and sets, worked
// out from the bytes before any entry is looked at, so that the entries of a whole run are
// loaded side by side. Where the processor has SSSE3, the kinds of 16 bytes at a time, enough
// for two units or more, are told by byte shuffles, which look all of them up at once.

#include "engine/replay/SyllableCache.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace acip {

namespace {

// One unit of a plan, from the kinds of the bytes after its first (at least kMaxSpan of them):
// false when no unit fits, or when it is the last of its run (its look-ahead byte is a
// delimiter), after filing it. Moves bytes, window and the kinds past it.
[[gnu::always_inline]] inline bool PlanOne(SyllableCache::Entries table, std::uint16_t state,
                                           const std::uint8_t*& bytes, std::size_t& window,
                                           std::uint32_t& letters, std::uint32_t& written,
                                           SyllableCache::Planned& unit, bool& filed)
{
    const std::uint32_t run = SyllableCache::RunAfterFirst(letters);
    filed = run + 1 < SyllableCache::kMaxSpan;
    if (!filed) return false;
    const std::uint32_t after = SyllableCache::DelimitersAfter(written, run);
    const std::uint32_t lookAhead = run + 1 + after;
    const std::uint32_t span = lookAhead + (after == 0);
    const std::uint64_t key = SyllableCache::Key(bytes, span);
    const std::uint8_t follow = (letters >> (span - 1) & 1) != 0 ? 0 : bytes[span];
    // One store of the whole: a byte stored alone could be anything to the compiler, which
    // would then load the table's address again.
    unit = {key, table.Prefetch(key, state), static_cast<std::uint8_t>(span), follow,
            static_cast<std::uint8_t>(lookAhead)};
    const bool goesOn = (letters >> (lookAhead - 1) & 1) != 0;
    bytes += lookAhead;
    window -= lookAhead;
    letters >>= lookAhead;
    written >>= lookAhead;
    return goesOn;
}

// Plans as SyllableCache::Plan says, from planned units on, the kinds of the bytes by the table.
[[gnu::noinline]] std::size_t PlanByTable(SyllableCache::Entries table, const std::uint8_t* bytes,
                                          std::size_t window, std::uint16_t state,
                                          SyllableCache::Planned* units, std::size_t planned)
{
    while (planned < SyllableCache::kMaxPlanned && window >= SyllableCache::kMaxSpan + 2) {
        std::uint32_t letters = 0, written = 0;
        for (std::size_t i = 0; i < SyllableCache::kMaxSpan; ++i) {
            letters |= std::uint32_t{!IsInSet(kDelimiters, bytes[i + 1])} << i;
            written |= std::uint32_t{IsInSet(kUnitDelimiters, bytes[i + 1])} << i;
        }
        bool filed;
        const bool goesOn =
            PlanOne(table, state, bytes, window, letters, written, units[planned], filed);
        planned += filed;
        if (!goesOn) break;
    }
    return planned;
}

#if defined(__x86_64__)

// The unit of a plan as PlanOne plans it, when it is what most units of text are: letters, then
// delimiters of kUnitDelimiters only, then the letter that starts the next unit, at most kMaxSpan
// bytes on. Its span is then its look-ahead, its follow key that of a letter, and the run goes
// on after it; the test of that is cheaper than PlanOne's general way. false: it is not such a
// unit, and nothing is planned.
[[gnu::always_inline]] inline bool PlanPlain(SyllableCache::Entries table, std::uint16_t state,
                                             const std::uint8_t*& bytes, std::size_t& window,
                                             std::uint32_t& letters, std::uint32_t& written,
                                             SyllableCache::Planned& unit)
{
    // The letters after a byte that is none: the next unit starts at the first.
    const std::uint32_t starts = letters & ~(letters << 1 | 1);
    const std::uint32_t next = static_cast<std::uint32_t>(std::countr_zero(starts)) + 1;
    if (next > SyllableCache::kMaxSpan) return false;
    const std::uint32_t others = ~(letters | written);  // delimiters not of the unit
    if ((others & ((1u << (next - 1)) - 1)) != 0) return false;
    const std::uint64_t key = SyllableCache::Key(bytes, next);
    unit = {key, table.Prefetch(key, state), static_cast<std::uint8_t>(next), 0,
            static_cast<std::uint8_t>(next)};
    bytes += next;
    window -= next;
    letters >>= next;
    written >>= next;
    return true;
}

// What a byte set is to the nibble lookup: the byte (h << 4 | l) is in the set exactly when
// high[h] & low[l] is not zero. Each bit stands for the high nibbles that share one set of low
// nibbles (the set's bytes are as many rectangles of nibbles), of which a set may have 8.
struct Nibbles {
    alignas(16) std::array<std::uint8_t, 16> high{};
    alignas(16) std::array<std::uint8_t, 16> low{};
};

constexpr Nibbles NibblesOf(const ByteSet& set)
{
    std::array<std::uint16_t, 16> lows{};  // for each high nibble, its bytes' low nibbles
    for (int byte = 0; byte < 256; ++byte)
        if (set.Contains(static_cast<std::uint8_t>(byte)))
            lows[byte >> 4] = static_cast<std::uint16_t>(lows[byte >> 4] | 1u << (byte & 15));
    Nibbles nibbles;
    std::array<std::uint16_t, 8> rectangles{};
    int count = 0;
    for (int h = 0; h < 16; ++h) {
        if (lows[h] == 0) continue;
        int bit = 0;
        while (bit < count && rectangles[bit] != lows[h]) ++bit;
        if (bit == count) {
            if (count == 8) throw "the set needs more than 8 rectangles of nibbles";
            rectangles[count++] = lows[h];
        }
        nibbles.high[h] = static_cast<std::uint8_t>(nibbles.high[h] | 1u << bit);
        for (int l = 0; l < 16; ++l)
            if ((lows[h] >> l & 1) != 0)
                nibbles.low[l] = static_cast<std::uint8_t>(nibbles.low[l] | 1u << bit);
    }
    return nibbles;
}

constexpr Nibbles kDelimiterNibbles = NibblesOf(kDelimiters);
constexpr Nibbles kUnitDelimiterNibbles = NibblesOf(kUnitDelimiters);

// The kinds of the 16 bytes after bytes[0], by byte shuffles.
struct ShuffleKinds {
    static constexpr std::size_t kBytes = 16;

    // The lanes whose byte (its high and low nibbles given) is in the set, as bits.
    [[gnu::target("ssse3")]] static unsigned InSet(const Nibbles& set, __m128i high, __m128i low)
    {
        const __m128i h = _mm_shuffle_epi8(
            _mm_load_si128(reinterpret_cast<const __m128i*>(set.high.data())), high);
        const __m128i l =
            _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(set.low.data())), low);
        const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(h, l), _mm_setzero_si128());
        return ~static_cast<unsigned>(_mm_movemask_epi8(none)) & 0xFFFF;
    }
    [[gnu::target("ssse3")]] static void Of(const std::uint8_t* bytes, std::uint32_t& letters,
                                            std::uint32_t& written)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i low = _mm_and_si128(v, nibble);
        const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
        letters = ~InSet(kDelimiterNibbles, high, low) & 0xFFFF;
        written = InSet(kUnitDelimiterNibbles, high, low);
    }
};

// Two units or more from each 16 bytes whose kinds the shuffles tell, while the window holds
// them, most of them plain (PlanPlain); the last units of the window by the table.
[[gnu::target("ssse3")]] std::size_t PlanShuffles(SyllableCache::Entries table,
                                                  const std::uint8_t* bytes, std::size_t window,
                                                  std::uint16_t state,
                                                  SyllableCache::Planned* units)
{
    std::size_t planned = 0;
    while (window >= ShuffleKinds::kBytes + 2) {
        std::uint32_t letters, written;
        ShuffleKinds::Of(bytes, letters, written);
        // Units while kMaxSpan of the 16 kinds or more are left for the next: a unit takes at
        // most kMaxSpan of them, so that two at least are planned from the 16.
        const std::uint8_t* const last = bytes + (ShuffleKinds::kBytes - SyllableCache::kMaxSpan);
        do {
            if (!PlanPlain(table, state, bytes, window, letters, written, units[planned])) {
                bool filed;
                const bool goesOn =
                    PlanOne(table, state, bytes, window, letters, written, units[planned], filed);
                planned += filed;
                if (!goesOn) return planned;
            } else {
                ++planned;
            }
            if (planned == SyllableCache::kMaxPlanned) return planned;
        } while (bytes <= last);
    }
    return PlanByTable(table, bytes, window, state, units, planned);
}

#endif

}  // namespace

bool SyllableCache::HasShuffles()
{
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

std::size_t SyllableCache::Plan(const std::uint8_t* bytes, std::size_t window, std::uint16_t state,
                                Planned* units, bool shuffles) const
{
#if defined(__x86_64__)
    if (shuffles) return PlanShuffles(Table(), bytes, window, state, units);
#else
    (void)shuffles;
#endif
    return PlanByTable(Table(), bytes, window, state, units, 0);
}

}  // namespace acip
