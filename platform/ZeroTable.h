#pragma once

// A fixed table of count slots of T, all zero bytes at first and aligned as T wants, for the
// memos and caches of a conversion. Its pages are the system's zero pages until first written,
// so that a table of a few MiB costs a short or empty input nothing but the slots it uses; a
// table of 2 MiB or more is asked for in huge pages where the system has them, whose one
// translation a lookup at random finds at once, where 4 KiB pages would miss the processor's
// buffer of translations on nearly every lookup.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace acip {

template <typename T>
class ZeroTable {
public:
    ZeroTable() = default;
    explicit ZeroTable(std::size_t count)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const std::size_t bytes = count * sizeof(T);
#if defined(__linux__)
        if (bytes >= kHugePage) {
            // A mapping of whole huge pages, aligned to one, a page more for the alignment.
            const std::size_t mapped = (bytes + 2 * kHugePage - 1) & ~(kHugePage - 1);
            void* map =
                ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (map == MAP_FAILED) throw std::bad_alloc();
            const auto address = reinterpret_cast<std::uintptr_t>(map);
            table_ = reinterpret_cast<T*>((address + kHugePage - 1) & ~(kHugePage - 1));
            ::madvise(table_, (bytes + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE);
            raw_ = std::unique_ptr<void, Free>(map, Free{mapped});
            return;
        }
#endif
        raw_ = std::unique_ptr<void, Free>(std::calloc(bytes + alignof(T), 1), Free{0});
        if (!raw_) throw std::bad_alloc();
        const auto address = reinterpret_cast<std::uintptr_t>(raw_.get());
        table_ = reinterpret_cast<T*>((address + alignof(T) - 1) & ~(alignof(T) - 1));
    }
    explicit operator bool() const
    {
        return table_ != nullptr;
    }
    T& operator[](std::size_t i) const
    {
        return table_[i];
    }
    T* Data() const
    {
        return table_;
    }

private:
    static constexpr std::size_t kHugePage = 2 << 20;
    struct Free {
        std::size_t mapped;  // bytes of a mapping; 0: from calloc
        void operator()(void* p) const
        {
#if defined(__linux__)
            if (mapped != 0) {
                ::munmap(p, mapped);
                return;
            }
#endif
            std::free(p);
        }
    };
    std::unique_ptr<void, Free> raw_{nullptr, Free{0}};
    T* table_ = nullptr;
};

}  // namespace acip
