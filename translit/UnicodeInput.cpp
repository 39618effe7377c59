// Unicode input: the parts of reading that need no knowledge of the writer.

#include "translit/UnicodeInput.h"

namespace acip::translit {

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
    for (Stack& s : stacks) SortByCombiningClass(s.vowels, s.vowels + s.vowelCount);
}

}  // namespace acip::translit
