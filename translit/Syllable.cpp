// The parts of a syllable: prefix, root and suffixes, left to right.

#include "translit/Syllable.h"

#include <algorithm>

namespace acip::translit {

namespace {

bool AllSingle(const Stack* stacks, int from, int count)
{
    for (int i = from; i < count; ++i)
        if (!stacks[i].Single()) return false;
    return true;
}

// Whether the lone letter at i is a prefix of the stack after it.
bool IsPrefixAt(const Stack* s, int i, int count)
{
    if (!s[i].Single() || i + 1 >= count || s[i + 1].orphan) return false;
    const Stack& root = s[i + 1];
    if (!CanPrefix(s[i].codes[0], root.codes, root.letterCount)) return false;
    const int rest = count - i;
    if (!AllSingle(s, i, count)) return true;
    // Lone letters only: the reading with the first as root may be the better one.
    if (rest == 2) return !IsSuffix(root.codes[0]);
    if (rest == 3) {
        const std::uint8_t x = root.codes[0], y = s[i + 2].codes[0];
        const bool asPrefix = IsSuffix(y);
        const bool asRoot = IsSuffix(x) && IsSecondSuffix(x, y);
        return !(asRoot && (!asPrefix || PrefersSuffixReading(s[i].codes[0], x)));
    }
    return true;
}

bool HasVisarga(const Stack& s)
{
    return std::find(s.marks, s.marks + s.markCount, Tib{0x7F}) != s.marks + s.markCount;
}

}  // namespace

void AnalyseRoles(const Stack* s, int count, Role* roles)
{
    int i = 0;
    while (i < count) {
        if (s[i].orphan) {
            roles[i++] = Role::Root;
            continue;
        }
        // A prefix stands only at the start of a syllable, or after a visarga, which ends one.
        if ((i == 0 || HasVisarga(s[i - 1])) && IsPrefixAt(s, i, count)) roles[i++] = Role::Prefix;
        roles[i++] = Role::Root;
        if (!HasVisarga(s[i - 1]) && i < count && s[i].Single() && IsSuffix(s[i].codes[0])) {
            if (i + 1 == count) {
                roles[i++] = Role::Suffix;
            } else if (i + 2 == count && s[i + 1].Single() &&
                       IsSecondSuffix(s[i].codes[0], s[i + 1].codes[0])) {
                roles[i++] = Role::Suffix;
                roles[i++] = Role::Suffix;
            }
        }
    }
}

bool PrefixReadsAsStack(const Stack& prefix, const Stack& root)
{
    std::uint8_t codes[Stack::kMaxLetters + 1];
    codes[0] = prefix.codes[0];
    for (int k = 0; k < root.letterCount; ++k) codes[k + 1] = root.codes[k];
    return IsNativeStack(codes, root.letterCount + 1);
}

}  // namespace acip::translit
