#pragma once

// A memo of converted syllables: a fixed table that keeps, for each of the last syllables met
// (by a hash of its bytes), what the converter wrote for it, so that the text's common
// syllables are converted once. Its size is fixed, so memory does not grow with the input; each
// entry is one cache line, so that the syllables of a text stay in the processor's caches.
// Keys are read and compared eight bytes at a time.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

namespace acip::translit {

template <std::size_t KeyWords, std::size_t Slots = 8192>
class Memo {
public:
    static constexpr std::size_t kMaxKey = 8 * KeyWords;
    static constexpr std::size_t kMaxValue = 64 - 2 - kMaxKey;
    static_assert((Slots & (Slots - 1)) == 0 && kMaxValue >= 16);

    struct Key {
        std::uint64_t words[KeyWords];
        std::uint64_t hash;
        std::size_t length;
    };

    // The key of the n bytes at p (n <= kMaxKey); bytes up to limit may be read past them
    // (nullptr: none).
    static Key MakeKey(const char* p, std::size_t n, const char* limit)
    {
        Key key;
        key.length = n;
        const std::size_t words = (n + 7) / 8;
        if (limit == nullptr || p + words * 8 > limit) {
            char padded[kMaxKey + 8] = {};
            std::memcpy(padded, p, n);
            return Words(key, padded, words);
        }
        return Words(key, p, words);
    }

    // The table comes zeroed from calloc, which for its size maps pages that are zero until
    // written: a converter made for a short text costs no clearing of the whole table.
    Memo() : owner_(std::calloc(Slots + 1, sizeof(Slot)))
    {
        if (!owner_) throw std::bad_alloc();
        const auto at = reinterpret_cast<std::uintptr_t>(owner_.get());
        slots_ = reinterpret_cast<Slot*>((at + alignof(Slot) - 1) & ~(alignof(Slot) - 1));
    }

    // Copies the filed output of key into to (room for kMaxValue bytes) and returns its
    // length; -1 when it is not there.
    int Find(const Key& key, char* to) const
    {
        const Slot& slot = slots_[key.hash & (Slots - 1)];
        if (slot.keyLength != key.length) return -1;
        std::uint64_t differ = 0;
        for (std::size_t w = 0; w < (key.length + 7) / 8; ++w) differ |= slot.key[w] ^ key.words[w];
        if (differ != 0) return -1;
        std::memcpy(to, slot.value, kMaxValue);
        return slot.valueLength;
    }

    void Store(const Key& key, std::string_view value)
    {
        if (key.length == 0 || value.size() > kMaxValue) return;
        Slot& slot = slots_[key.hash & (Slots - 1)];
        slot.keyLength = static_cast<std::uint8_t>(key.length);
        slot.valueLength = static_cast<std::uint8_t>(value.size());
        std::memcpy(slot.key, key.words, 8 * ((key.length + 7) / 8));
        std::memcpy(slot.value, value.data(), value.size());
    }

private:
    // Only the words that the key's length covers are set (and compared).
    static Key& Words(Key& key, const char* p, std::size_t words)
    {
        std::uint64_t h = key.length;
        for (std::size_t w = 0; w + 1 < words; ++w) {
            std::memcpy(&key.words[w], p + 8 * w, 8);
            h = (h + key.words[w]) * 0xFF51AFD7ED558CCDull;
        }
        std::uint64_t last;
        std::memcpy(&last, p + 8 * (words - 1), 8);
        const std::size_t left = key.length - 8 * (words - 1);  // 1 to 8
        last &= ~std::uint64_t{0} >> (64 - 8 * left);
        key.words[words - 1] = last;
        h = (h + last) * 0xFF51AFD7ED558CCDull;
        key.hash = h ^ (h >> 31);
        return key;
    }

    struct alignas(64) Slot {
        std::uint64_t key[KeyWords];
        std::uint8_t keyLength;  // 0: empty (no key is empty)
        std::uint8_t valueLength;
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
