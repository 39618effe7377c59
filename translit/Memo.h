#pragma once

// A memo of converted syllables: a fixed table that keeps, for each of the last syllables met
// (by a hash of its bytes), what the converter wrote for it and a byte of the converter's own
// (the tag), so that the text's common syllables are converted once. Its size is fixed, so
// memory does not grow with the input; each entry is one cache line, so that the syllables of a
// text stay in the processor's caches (or half of one, for short keys and values, so that twice
// as many stay there). Each hash has two entries, the one found or filed last first: two
// syllables of one hash that come in turn are both kept.
//
// A key is up to KeyBytes bytes of which none is zero (the bytes of a syllable); it is held
// padded with zeros, so that keys of different lengths differ, and read, hashed and compared
// sixteen bytes at a time (with SSE2) or eight, without a branch on its length.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace acip::translit {

template <std::size_t KeyBytes, std::size_t EntryBytes = 64, std::size_t Slots = 32768>
class Memo {
public:
    static constexpr std::size_t kMaxKey = KeyBytes;
    static constexpr std::size_t kMaxValue = EntryBytes - 2 - KeyBytes;
    static_assert((KeyBytes == 16 || KeyBytes == 32) && (EntryBytes == 32 || EntryBytes == 64) &&
                  KeyBytes < EntryBytes && std::has_single_bit(Slots));

    struct Key {
        alignas(16) std::uint64_t words[KeyBytes / 8];
        std::size_t slot;  // the first of its pair
    };

    // What is filed for a key: the output, of which all kMaxValue bytes may be read.
    struct Entry {
        std::uint8_t length;
        std::uint8_t tag;
        char value[kMaxValue];

        std::string_view Value() const { return {value, length}; }
    };

    // The key of the n bytes at p (1 <= n <= kMaxKey); bytes up to limit may be read past them
    // (nullptr: none).
    static Key MakeKey(const char* p, std::size_t n, const char* limit)
    {
        if (limit == nullptr || limit - p < static_cast<std::ptrdiff_t>(KeyBytes)) {
            char padded[KeyBytes] = {};
            std::memcpy(padded, p, n);
            return Read(padded, n);
        }
        return Read(p, n);
    }
    // The same where kMaxKey bytes may be read at p.
    static Key MakeKey(const char* p, std::size_t n) { return Read(p, n); }

    // The table comes zeroed from calloc, which for its size maps pages that are zero until
    // written: a converter made for a short text costs no clearing of the whole table. A pair
    // of slots is aligned: one cache line, or two that the processor fetches together.
    Memo() : owner_(std::calloc(Slots + 2, sizeof(Slot)))
    {
        if (!owner_) throw std::bad_alloc();
        const auto at = reinterpret_cast<std::uintptr_t>(owner_.get());
        slots_ = reinterpret_cast<Slot*>((at + 2 * sizeof(Slot) - 1) & ~(2 * sizeof(Slot) - 1));
    }

    // What is filed under key, or nullptr (valid until the next Find or Store).
    const Entry* Find(const Key& key)
    {
        Slot* const pair = slots_ + key.slot;
        if (Holds(pair[0], key)) return &pair[0].entry;
        if (!Holds(pair[1], key)) return nullptr;
        std::swap(pair[0], pair[1]);
        return &pair[0].entry;
    }

    void Store(const Key& key, std::string_view value, std::uint8_t tag = 0)
    {
        if (value.size() > kMaxValue) return;
        Slot* const pair = slots_ + key.slot;
        pair[1] = pair[0];
        std::memcpy(pair[0].key, key.words, sizeof pair[0].key);
        pair[0].entry.length = static_cast<std::uint8_t>(value.size());
        pair[0].entry.tag = tag;
        std::memcpy(pair[0].entry.value, value.data(), value.size());
    }

private:
    static constexpr std::size_t kWords = KeyBytes / 8;

    struct alignas(EntryBytes) Slot {
        alignas(16) std::uint64_t key[kWords];  // zeros: empty
        Entry entry;
    };
    static_assert(sizeof(Slot) == EntryBytes && std::is_trivial_v<Slot>);

    // The key of n bytes at p, where KeyBytes may be read: the bytes past n cleared, and
    // hashed by multiplying (the slot is the products' top bits, which depend on every bit of
    // the words multiplied).
    static Key Read(const char* p, std::size_t n)
    {
        Key key;
#if defined(__SSE2__)
        // 32 bytes that are kept, then 32 that are cleared: the mask of n bytes starts 32 - n
        // bytes in.
        alignas(64) static constexpr char kKeep[64] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        __m128i folded = _mm_setzero_si128();
        for (std::size_t v = 0; v < kWords / 2; ++v) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + v);
            const __m128i keep =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 32 - n + 16 * v));
            const __m128i kept = _mm_and_si128(bytes, keep);
            _mm_store_si128(reinterpret_cast<__m128i*>(key.words) + v, kept);
            folded = _mm_xor_si128(folded, kept);
        }
        const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(folded));
        const auto high =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(folded, folded)));
#else
        for (std::size_t w = 0; w < kWords; ++w) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * w, 8);
            const std::size_t in = n > 8 * w ? n - 8 * w : 0;  // bytes of the key in this word
            constexpr std::uint64_t kAll = ~std::uint64_t{0};
            constexpr bool kLittle = std::endian::native == std::endian::little;
            word &= in >= 8 ? kAll : kLittle ? ~(kAll << 8 * in) : ~(kAll >> 8 * in);
            key.words[w] = word;
        }
        std::uint64_t low = 0, high = 0;
        for (std::size_t w = 0; w < kWords; w += 2) low ^= key.words[w], high ^= key.words[w + 1];
#endif
        // The halves of each sixteen bytes folded together, each multiplied.
        const std::uint64_t hash = low * 0x9E3779B97F4A7C15ull ^ high * 0xC2B2AE3D27D4EB4Full;
        key.slot = 2 * static_cast<std::size_t>(hash >> (65 - std::countr_zero(Slots)));
        return key;
    }

    // Whether slot holds key. An empty slot has a key of zeros, which no key is.
    static bool Holds(const Slot& slot, const Key& key)
    {
#if defined(__SSE2__)
        __m128i same = _mm_set1_epi8(-1);
        for (std::size_t v = 0; v < kWords / 2; ++v) {
            const __m128i filed = _mm_load_si128(reinterpret_cast<const __m128i*>(slot.key) + v);
            const __m128i sought = _mm_load_si128(reinterpret_cast<const __m128i*>(key.words) + v);
            same = _mm_and_si128(same, _mm_cmpeq_epi8(filed, sought));
        }
        return _mm_movemask_epi8(same) == 0xFFFF;
#else
        std::uint64_t differ = 0;
        for (std::size_t w = 0; w < kWords; ++w) differ |= slot.key[w] ^ key.words[w];
        return differ == 0;
#endif
    }

    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, Free> owner_;
    Slot* slots_ = nullptr;
};

}  // namespace acip::translit
