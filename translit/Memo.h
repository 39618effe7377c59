#pragma once

// A memo of converted syllables: a fixed table that keeps, for each of the last syllables met
// (by a hash of its bytes), what the converter wrote for it, so that the text's common
// syllables are converted once. Its size is fixed, so memory does not grow with the input.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace acip::translit {

class Memo {
public:
    static constexpr std::size_t kMaxKey = 47, kMaxValue = 78, kSlots = 4096;

    Memo() : slots_(std::make_unique<Slot[]>(kSlots)) {}

    // Appends the filed output of key to out; false when it is not there.
    bool Find(std::string_view key, std::string& out) const
    {
        if (key.size() > kMaxKey) return false;
        const Slot& slot = slots_[Hash(key) & (kSlots - 1)];
        if (slot.keyLength != key.size() || std::memcmp(slot.key, key.data(), key.size()) != 0)
            return false;
        out.append(slot.value, slot.valueLength);
        return true;
    }

    void Store(std::string_view key, std::string_view value)
    {
        if (key.size() > kMaxKey || value.size() > kMaxValue || key.empty()) return;
        Slot& slot = slots_[Hash(key) & (kSlots - 1)];
        slot.keyLength = static_cast<std::uint8_t>(key.size());
        slot.valueLength = static_cast<std::uint8_t>(value.size());
        std::memcpy(slot.key, key.data(), key.size());
        std::memcpy(slot.value, value.data(), value.size());
    }

private:
    struct Slot {
        std::uint8_t keyLength = 0;  // 0: empty (no key is empty)
        std::uint8_t valueLength = 0;
        char key[kMaxKey];
        char value[kMaxValue];
    };

    static std::uint64_t Hash(std::string_view key)
    {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
        for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        return h ^ (h >> 29);
    }

    std::unique_ptr<Slot[]> slots_;
};

}  // namespace acip::translit
