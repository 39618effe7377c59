#pragma once

// A fixed table of count slots of T, all zero bytes at first and aligned as T wants, for the
// memos and caches of a conversion: it is one calloc, whose pages the system hands out only
// when they are first written, so that a table of a few MiB costs a short or empty input
// nothing but the slots it uses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace acip {

template <typename T>
class ZeroTable {
public:
    ZeroTable() = default;
    explicit ZeroTable(std::size_t count) : raw_(std::calloc(count * sizeof(T) + alignof(T), 1))
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!raw_) throw std::bad_alloc();
        const auto address = reinterpret_cast<std::uintptr_t>(raw_.get());
        table_ = reinterpret_cast<T*>((address + alignof(T) - 1) & ~(alignof(T) - 1));
    }
    explicit operator bool() const { return table_ != nullptr; }
    T& operator[](std::size_t i) const { return table_[i]; }
    T* Data() const { return table_; }

private:
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, Free> raw_;
    T* table_ = nullptr;
};

}  // namespace acip
