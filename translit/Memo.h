#pragma once

// A memo of converted syllables: a fixed table that keeps, for each of the last syllables met
// (by a hash of its bytes), what the converter wrote for it and a byte of the converter's own
// (the tag), so that the text's common syllables are converted once. Its size is fixed, so
// memory does not grow with the input; each entry is one cache line, so that the syllables of a
// text stay in the processor's caches.
//
// A key is up to KeyBytes bytes of which none is zero (the bytes of a syllable); it is held
// padded with zeros, so that keys of different lengths differ, and read, hashed and compared
// eight bytes at a time, without a branch on its length.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

namespace acip::translit {

template <std::size_t KeyBytes, std::size_t Slots = 32768>
class Memo {
public:
    static constexpr std::size_t kMaxKey = KeyBytes;
    static constexpr std::size_t kMaxValue = 64 - 2 - KeyBytes;
    static_assert(KeyBytes % 8 == 0 && std::has_single_bit(Slots) && kMaxValue >= 16);

    struct Key {
        std::uint64_t words[KeyBytes / 8];
        std::size_t slot;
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

    // The table comes zeroed from calloc, which for its size maps pages that are zero until
    // written: a converter made for a short text costs no clearing of the whole table.
    Memo() : owner_(std::calloc(Slots + 1, sizeof(Slot)))
    {
        if (!owner_) throw std::bad_alloc();
        const auto at = reinterpret_cast<std::uintptr_t>(owner_.get());
        slots_ = reinterpret_cast<Slot*>((at + alignof(Slot) - 1) & ~(alignof(Slot) - 1));
    }

    // Copies the filed output of key into to (room for kMaxValue bytes, of which all may be
    // written) and its tag into tag, and returns its length; -1 when it is not there.
    int Find(const Key& key, char* to, std::uint8_t& tag) const
    {
        const Slot& slot = slots_[key.slot];
        std::uint64_t differ = 0;
        for (std::size_t w = 0; w < kWords; ++w) differ |= slot.key[w] ^ key.words[w];
        if (differ != 0) return -1;  // an empty slot too: its key is zeros, no key is
        std::memcpy(to, slot.value, kMaxValue);
        tag = slot.tag;
        return slot.valueLength;
    }
    int Find(const Key& key, char* to) const
    {
        std::uint8_t tag;
        return Find(key, to, tag);
    }

    void Store(const Key& key, std::string_view value, std::uint8_t tag = 0)
    {
        if (value.size() > kMaxValue) return;
        Slot& slot = slots_[key.slot];
        std::memcpy(slot.key, key.words, sizeof slot.key);
        slot.valueLength = static_cast<std::uint8_t>(value.size());
        slot.tag = tag;
        std::memcpy(slot.value, value.data(), value.size());
    }

private:
    static constexpr std::size_t kWords = KeyBytes / 8;

    // The key of n bytes at p, where KeyBytes may be read: each word masked to the key's bytes
    // in it, and hashed by multiplying (the slot is the product's top bits, which depend on
    // every bit of the word).
    static Key Read(const char* p, std::size_t n)
    {
        constexpr std::uint64_t kMultipliers[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                                   0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull};
        static_assert(kWords <= std::size(kMultipliers));
        Key key;
        std::uint64_t hash = 0;
        for (std::size_t w = 0; w < kWords; ++w) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * w, 8);
            const std::size_t in = n > 8 * w ? n - 8 * w : 0;  // bytes of the key in this word
            constexpr std::uint64_t kAll = ~std::uint64_t{0};
            constexpr bool kLittle = std::endian::native == std::endian::little;
            word &= in >= 8 ? kAll : kLittle ? ~(kAll << 8 * in) : ~(kAll >> 8 * in);
            key.words[w] = word;
            hash ^= word * kMultipliers[w];
        }
        key.slot = static_cast<std::size_t>(hash >> (64 - std::countr_zero(Slots)));
        return key;
    }

    struct alignas(64) Slot {
        std::uint64_t key[kWords];  // zeros: empty
        std::uint8_t valueLength;
        std::uint8_t tag;
        char value[kMaxValue];
    };
    static_assert(sizeof(Slot) == 64 && std::is_trivial_v<Slot>);

    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, Free> owner_;
    Slot* slots_ = nullptr;
};

}  // namespace acip::translit
