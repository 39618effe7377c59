// memcmp for the WebAssembly build. Emscripten's C library compares a byte at a time, and its
// compiler, unlike those for other processors, does not inline the core's comparisons of a few
// words (the memos' keys of 17 bytes): this one compares eight bytes at a time, which makes the
// Unicode outputs about twice as fast. It replaces the library's when the module is linked.

#include <cstddef>
#include <cstdint>

extern "C" int memcmp(const void* left, const void* right, std::size_t size)
{
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    for (; size >= 8; size -= 8, a += 8, b += 8) {
        std::uint64_t x, y;
        __builtin_memcpy(&x, a, 8);
        __builtin_memcpy(&y, b, 8);
        if (x != y) break;
    }
    for (; size > 0; --size, ++a, ++b)
        if (*a != *b) return *a - *b;
    return 0;
}
