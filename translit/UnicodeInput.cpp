// Unicode input: the parts of reading that need no knowledge of the writer.

#include "translit/UnicodeInput.h"

#include <algorithm>

namespace acip::translit {

void UnicodeInput::RefuseUtf16(std::string_view start) const
{
    if (start.size() < 2) return;
    const auto b0 = static_cast<unsigned char>(start[0]);
    const auto b1 = static_cast<unsigned char>(start[1]);
    if (b0 == 0xFF && b1 == 0xFE)
        throw EncodingError("the text is UTF-16 (little-endian byte order mark FF FE), not UTF-8");
    if (b0 == 0xFE && b1 == 0xFF)
        throw EncodingError("the text is UTF-16 (big-endian byte order mark FE FF), not UTF-8");
    // Without a byte order mark, UTF-16 text begins with a zero byte beside an ASCII one.
    if ((b1 == 0 && b0 != 0 && b0 < 0x80) || (b0 == 0 && b1 != 0 && b1 < 0x80))
        throw EncodingError(
            "the text looks like UTF-16 (zero bytes between its letters), not UTF-8");
}

void ParseStacks(std::string_view bytes, std::vector<Stack>& stacks)
{
    stacks.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    Stack* stack = nullptr;
    auto open = [&](bool orphan) {
        stacks.emplace_back();
        stack = &stacks.back();
        stack->orphan = orphan;
    };
    auto add = [&](Tib t) {
        const TibInfo& info = Info(t);
        switch (info.cls) {
        case TibClass::Letter: open(false); break;
        case TibClass::Subjoined:
            if (stack == nullptr || stack->letterCount == Stack::kMaxLetters) open(true);
            break;
        default:
            if (stack == nullptr) open(true);
            break;
        }
        switch (info.cls) {
        case TibClass::Letter:
        case TibClass::Subjoined:
            stack->letters[stack->letterCount] = t;
            stack->codes[stack->letterCount++] = info.code;
            break;
        case TibClass::Vowel:
            if (stack->vowelCount == Stack::kMaxVowels) open(true);
            stack->vowels[stack->vowelCount++] = t;
            break;
        case TibClass::TsaPhru:
            if (!stack->tsaPhru) {
                stack->tsaPhru = true;
                break;
            }
            [[fallthrough]];
        default:
            if (stack->markCount == Stack::kMaxMarks) open(true);
            stack->marks[stack->markCount++] = t;
            break;
        }
    };
    while (p < end) {
        const Decoded d = DecodeUtf8(p, end);
        p += d.length;
        const auto t = static_cast<Tib>(d.cp - 0x0F00);
        const TibInfo& info = Info(t);
        if (info.decomposition[0] == 0) {
            add(t);
            continue;
        }
        for (const Tib part : info.decomposition)
            if (part != 0) add(part);
    }
    // Vowel signs in canonical order (a stable sort by combining class), as NFD has them.
    for (Stack& s : stacks)
        std::stable_sort(s.vowels, s.vowels + s.vowelCount,
                         [](Tib a, Tib b) { return Info(a).ccc < Info(b).ccc; });
}

}  // namespace acip::translit
