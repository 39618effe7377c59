// Every table of letters of the converters: the Tibetan block as Unicode, EWTS and ACIP write
// it, the EWTS letters, the native stacks, and which prefixes, suffixes and second suffixes
// Tibetan spelling allows.

#include "translit/Letters.h"

#include <algorithm>
#include <array>

namespace acip::translit {

namespace {

struct LetterRow {
    Tib t;
    std::string_view ewts;
    std::string_view acip;
};

// The letters in their full form; the subjoined form is 0x50 above (U+0F90 ...).
constexpr LetterRow kLetters[] = {
    {0x40, "k", "K"},   {0x41, "kh", "KH"},  {0x42, "g", "G"},   {0x44, "ng", "NG"},
    {0x45, "c", "C"},   {0x46, "ch", "CH"},  {0x47, "j", "J"},   {0x49, "ny", "NY"},
    {0x4A, "T", "t"},   {0x4B, "Th", "th"},  {0x4C, "D", "d"},   {0x4E, "N", "n"},
    {0x4F, "t", "T"},   {0x50, "th", "TH"},  {0x51, "d", "D"},   {0x53, "n", "N"},
    {0x54, "p", "P"},   {0x55, "ph", "PH"},  {0x56, "b", "B"},   {0x58, "m", "M"},
    {0x59, "ts", "TZ"}, {0x5A, "tsh", "TS"}, {0x5B, "dz", "DZ"}, {0x5D, "w", "W"},
    {0x5E, "zh", "ZH"}, {0x5F, "z", "Z"},    {0x60, "'", "'"},   {0x61, "y", "Y"},
    {0x62, "r", "R"},   {0x63, "l", "L"},    {0x64, "sh", "SH"}, {0x65, "Sh", "sh"},
    {0x66, "s", "S"},   {0x67, "h", "H"},    {0x68, "a", "A"},   {0x6A, "R", ""},
};

struct SignRow {
    Tib t;
    TibClass cls;
    std::uint8_t ccc;
    std::string_view ewts;
    std::string_view acip;
};

constexpr SignRow kSigns[] = {
    // Vowel signs (the long vowel sign U+0F71 combines with I, U and reversed I in the writers).
    {0x71, TibClass::Vowel, 129, "A", "'A"},
    {0x72, TibClass::Vowel, 130, "i", "I"},
    {0x74, TibClass::Vowel, 132, "u", "U"},
    {0x7A, TibClass::Vowel, 130, "e", "E"},
    {0x7B, TibClass::Vowel, 130, "ai", "EE"},
    {0x7C, TibClass::Vowel, 130, "o", "O"},
    {0x7D, TibClass::Vowel, 130, "au", "OO"},
    {0x80, TibClass::Vowel, 130, "-i", "i"},
    // Marks after the vowels.
    {0x7E, TibClass::Mark, 0, "M", "m"},
    {0x7F, TibClass::Mark, 0, "H", ":"},
    {0x82, TibClass::Mark, 230, "~M`", ""},
    {0x83, TibClass::Mark, 230, "~M", ""},
    {0x84, TibClass::Mark, 9, "?", "\\"},
    {0x85, TibClass::Mark, 0, "&", "&"},
    {0x35, TibClass::Mark, 220, "~X", "%"},
    {0x37, TibClass::Mark, 220, "X", "o"},
    {0x86, TibClass::Mark, 230, "", ""},
    {0x87, TibClass::Mark, 230, "", ""},
    {0x18, TibClass::Mark, 220, "", ""},
    {0x19, TibClass::Mark, 220, "", ""},
    {0x3E, TibClass::Mark, 0, "", ""},
    {0x3F, TibClass::Mark, 0, "", ""},
    {0xC6, TibClass::Mark, 220, "", ""},
    {0x39, TibClass::TsaPhru, 216, "^", ""},
    // Punctuation.
    {0x04, TibClass::Punct, 0, "@", ""},
    {0x05, TibClass::Punct, 0, "#", ""},
    {0x06, TibClass::Punct, 0, "$", ""},
    {0x07, TibClass::Punct, 0, "%", ""},
    {0x08, TibClass::Punct, 0, "!", "`"},
    {0x0B, TibClass::Punct, 0, " ", " "},
    {0x0C, TibClass::Punct, 0, "*", ""},
    {0x0D, TibClass::Punct, 0, "/", ","},
    {0x0E, TibClass::Punct, 0, "//", ""},
    {0x0F, TibClass::Punct, 0, ";", ""},
    {0x11, TibClass::Punct, 0, "|", ";"},
    {0x14, TibClass::Punct, 0, ":", ""},
    {0x34, TibClass::Punct, 0, "=", ""},
    {0x38, TibClass::Other, 0, "", "^"},
    {0x3A, TibClass::Punct, 0, "<", ""},
    {0x3B, TibClass::Punct, 0, ">", ""},
    {0x3C, TibClass::Punct, 0, "(", "/"},
    {0x3D, TibClass::Punct, 0, ")", "/"},
    {0xBE, TibClass::Other, 0, "", "x"},
};

// The long vowel sign with I, U or reversed I, which EWTS writes as one vowel.
constexpr JoinedVowel kJoined[] = {{0x72, "I"}, {0x74, "U"}, {0x80, "-I"}};

struct Decomposition {
    Tib t;
    Tib to[3];
};

// Canonical decompositions, and for U+0F77 and U+0F79 the compatibility ones, whose parts are
// what EWTS and ACIP write.
constexpr Decomposition kDecompositions[] = {
    {0x43, {0x42, 0xB7}},       {0x4D, {0x4C, 0xB7}}, {0x52, {0x51, 0xB7}},
    {0x57, {0x56, 0xB7}},       {0x5C, {0x5B, 0xB7}}, {0x69, {0x40, 0xB5}},
    {0x73, {0x71, 0x72}},       {0x75, {0x71, 0x74}}, {0x76, {0xB2, 0x80}},
    {0x77, {0xB2, 0x71, 0x80}}, {0x78, {0xB3, 0x80}}, {0x79, {0xB3, 0x71, 0x80}},
    {0x81, {0x71, 0x80}},       {0x93, {0x92, 0xB7}}, {0x9D, {0x9C, 0xB7}},
    {0xA2, {0xA1, 0xB7}},       {0xA7, {0xA6, 0xB7}}, {0xAC, {0xAB, 0xB7}},
    {0xB9, {0x90, 0xB5}},
};

constexpr bool IsUnassigned(int t)
{
    return t == 0x48 || (t >= 0x6D && t <= 0x70) || t == 0x98 || t == 0xBD || t == 0xCD ||
           t >= 0xDB;
}

constexpr std::array<TibInfo, 256> BuildInfo()
{
    std::array<TibInfo, 256> info{};
    for (int t = 0; t < 256; ++t)
        info[t].cls = IsUnassigned(t) ? TibClass::Unassigned : TibClass::Other;
    for (int d = 0; d < 10; ++d) {
        info[0x20 + d].cls = TibClass::Digit;
        info[0x20 + d].ewts = std::string_view("0123456789").substr(d, 1);
        info[0x20 + d].acip = info[0x20 + d].ewts;
    }
    for (const LetterRow& row : kLetters) {
        TibInfo& full = info[row.t];
        full.cls = TibClass::Letter;
        full.code = row.t;
        full.ewts = row.ewts;
        full.acip = row.acip;
        if (row.t == 0x6A) continue;  // the fixed-form RA has its own subjoined form, 0x7C
        TibInfo& sub = info[row.t + 0x50];
        sub.cls = TibClass::Subjoined;
        sub.code = row.t;
        sub.ewts = row.ewts;
        // The wazur is V in ACIP; a subjoined a-chung or a-chen has no ACIP spelling.
        sub.acip = row.t == 0x5D                           ? std::string_view("V")
                   : (row.t == kAChung || row.t == kAChen) ? std::string_view()
                                                           : row.acip;
    }
    // The fixed-form subjoined WA, YA and RA.
    const Tib fixed[3] = {0xBA, 0xBB, 0xBC};
    const std::uint8_t codes[3] = {kFixedWa, kFixedYa, kFixedRa};
    const std::string_view names[3] = {"W", "Y", "R"};
    for (int i = 0; i < 3; ++i) {
        info[fixed[i]] = TibInfo{};
        info[fixed[i]].cls = TibClass::Subjoined;
        info[fixed[i]].code = codes[i];
        info[fixed[i]].ewts = names[i];
    }
    for (const SignRow& row : kSigns) {
        info[row.t].cls = row.cls;
        info[row.t].ccc = row.ccc;
        info[row.t].ewts = row.ewts;
        info[row.t].acip = row.acip;
    }
    for (const Decomposition& d : kDecompositions) {
        const Tib first = d.to[0];
        info[d.t].cls = info[first].cls;
        info[d.t].code = info[first].code;
        info[d.t].ccc = info[first].ccc;
        for (int i = 0; i < 3; ++i) info[d.t].decomposition[i] = d.to[i];
    }
    return info;
}

// A stack or root as up to four letter codes packed into one number, first letter highest.
constexpr std::uint32_t Pack(const std::uint8_t* codes, int count)
{
    std::uint32_t key = static_cast<std::uint32_t>(count);
    for (int i = 0; i < count; ++i) key = (key << 8) | codes[i];
    return key;
}

// EWTS letters, in order of decreasing length where one is the beginning of another.
constexpr EwtsLetter kEwtsLetters[] = {
    {"tsh", {0x5A, 0}, {0xAA, 0}},      {"dzh", {0x5B, 0xB7}, {0xAB, 0xB7}},
    {"kh", {0x41, 0}, {0x91, 0}},       {"gh", {0x42, 0xB7}, {0x92, 0xB7}},
    {"ng", {0x44, 0}, {0x94, 0}},       {"ch", {0x46, 0}, {0x96, 0}},
    {"ny", {0x49, 0}, {0x99, 0}},       {"Th", {0x4B, 0}, {0x9B, 0}},
    {"Dh", {0x4C, 0xB7}, {0x9C, 0xB7}}, {"th", {0x50, 0}, {0xA0, 0}},
    {"dh", {0x51, 0xB7}, {0xA1, 0xB7}}, {"ph", {0x55, 0}, {0xA5, 0}},
    {"bh", {0x56, 0xB7}, {0xA6, 0xB7}}, {"ts", {0x59, 0}, {0xA9, 0}},
    {"dz", {0x5B, 0}, {0xAB, 0}},       {"zh", {0x5E, 0}, {0xAE, 0}},
    {"sh", {0x64, 0}, {0xB4, 0}},       {"Sh", {0x65, 0}, {0xB5, 0}},
    {"k", {0x40, 0}, {0x90, 0}},        {"g", {0x42, 0}, {0x92, 0}},
    {"c", {0x45, 0}, {0x95, 0}},        {"j", {0x47, 0}, {0x97, 0}},
    {"T", {0x4A, 0}, {0x9A, 0}},        {"D", {0x4C, 0}, {0x9C, 0}},
    {"N", {0x4E, 0}, {0x9E, 0}},        {"t", {0x4F, 0}, {0x9F, 0}},
    {"d", {0x51, 0}, {0xA1, 0}},        {"n", {0x53, 0}, {0xA3, 0}},
    {"p", {0x54, 0}, {0xA4, 0}},        {"b", {0x56, 0}, {0xA6, 0}},
    {"m", {0x58, 0}, {0xA8, 0}},        {"w", {0x5D, 0}, {0xAD, 0}},
    {"z", {0x5F, 0}, {0xAF, 0}},        {"'", {0x60, 0}, {0xB0, 0}},
    {"y", {0x61, 0}, {0xB1, 0}},        {"r", {0x62, 0}, {0xB2, 0}},
    {"l", {0x63, 0}, {0xB3, 0}},        {"s", {0x66, 0}, {0xB6, 0}},
    {"h", {0x67, 0}, {0xB7, 0}},        {"a", {0x68, 0}, {0xB8, 0}},
    {"R", {0x6A, 0}, {0xBC, 0}},        {"W", {0x5D, 0}, {0xBA, 0}},
    {"Y", {0x61, 0}, {0xBB, 0}},        {"f", {0x55, 0x39}, {0xA5, 0x39}},
    {"v", {0x56, 0x39}, {0xA6, 0x39}},
};

// For each first byte, the first row of kEwtsLetters that may start with it (or -1).
constexpr std::array<std::int8_t, 128> BuildLetterIndex()
{
    std::array<std::int8_t, 128> index{};
    for (auto& i : index) i = -1;
    for (int r = static_cast<int>(std::size(kEwtsLetters)) - 1; r >= 0; --r)
        index[static_cast<unsigned char>(kEwtsLetters[r].name[0])] = static_cast<std::int8_t>(r);
    return index;
}

constexpr std::array<std::int8_t, 128> kLetterIndex = BuildLetterIndex();

// Stacks written without "+" (EWTS names), besides the single letters.
constexpr std::string_view kNativeStacks[] = {
    "kw",   "ky",  "kr",  "kl",  "khw", "khy",  "khr", "gw",   "gy",  "gr",  "gl",  "cw",
    "nyw",  "tw",  "tr",  "thr", "dw",  "dr",   "nr",  "py",   "pr",  "phy", "phr", "by",
    "br",   "bl",  "my",  "mr",  "tsw", "tshw", "dzr", "zhw",  "zw",  "zl",  "rk",  "rg",
    "rng",  "rj",  "rny", "rt",  "rd",  "rn",   "rb",  "rm",   "rts", "rdz", "rw",  "rl",
    "lk",   "lg",  "lng", "lc",  "lj",  "lt",   "ld",  "lp",   "lb",  "lw",  "lh",  "shw",
    "shr",  "sk",  "sg",  "sng", "sny", "st",   "sd",  "sn",   "sp",  "sb",  "sm",  "sts",
    "sw",   "sr",  "sl",  "hw",  "hr",  "grw",  "drw", "phyw", "rky", "rgw", "rgy", "rmy",
    "rtsw", "sky", "skr", "sgy", "sgr", "snr",  "spy", "spr",  "sby", "sbr", "smy", "smr",
};

// The roots each prefix may stand before (EWTS names).
struct PrefixRow {
    char prefix;
    std::string_view roots;  // space separated
};
constexpr PrefixRow kPrefixes[] = {
    {'g', "c ny t d n ts zh z y sh s cw nyw tw dw tsw zhw zw shw sw"},
    {'d', "k g ng p b m kw ky kr gw gy gr py pr by br my grw"},
    {'b',
     "k g c t d ts zh z r l sh s kw ky kr kl gw gy gr cw tw dw tsw zhw zw zl rk rg rng rj "
     "rny rt rd rn rts rdz rw rl lt ld lw shw sk sg sng sny st sd sn sts sw sr sl grw rky "
     "rgw rgy rtsw sky skr sgy sgr"},
    {'m', "kh g ng ch j ny th d n tsh dz khw khy khr gw gy gr nyw dw tshw grw"},
    {'\'',
     "kh g ch j th d ph b tsh dz khw khy khr gw gy gr dw dr phy phr by br tshw grw drw "
     "phyw"},
};

// The letter codes of a run of EWTS letter names ("rgy" -> r g y); false when it is not one.
bool CodesOfName(std::string_view name, std::uint8_t* codes, int& count)
{
    count = 0;
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        const EwtsLetter* letter = MatchEwtsLetter(p, end);
        if (letter == nullptr || count == 4) return false;
        codes[count++] = letter->full[0];
        p += letter->name.size();
    }
    return true;
}

struct SpellingTables {
    std::array<std::uint32_t, std::size(kNativeStacks)> native{};
    // Per prefix (index in kPrefixes), its roots, sorted.
    std::array<std::array<std::uint32_t, 64>, std::size(kPrefixes)> roots{};
    std::array<int, std::size(kPrefixes)> rootCount{};

    SpellingTables()
    {
        std::uint8_t codes[4];
        int count = 0;
        for (std::size_t i = 0; i < std::size(kNativeStacks); ++i) {
            CodesOfName(kNativeStacks[i], codes, count);
            native[i] = Pack(codes, count);
        }
        std::sort(native.begin(), native.end());
        for (std::size_t p = 0; p < std::size(kPrefixes); ++p) {
            std::string_view rest = kPrefixes[p].roots;
            while (!rest.empty()) {
                const std::size_t space = rest.find(' ');
                const std::string_view word = rest.substr(0, space);
                rest =
                    space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
                CodesOfName(word, codes, count);
                roots[p][rootCount[p]++] = Pack(codes, count);
            }
            std::sort(roots[p].begin(), roots[p].begin() + rootCount[p]);
        }
    }
};

const SpellingTables& Spelling()
{
    static const SpellingTables tables;
    return tables;
}

int PrefixIndex(std::uint8_t code)
{
    switch (code) {
    case 0x42: return 0;
    case 0x51: return 1;
    case 0x56: return 2;
    case 0x58: return 3;
    case 0x60: return 4;
    default: return -1;
    }
}

}  // namespace

constexpr std::array<TibInfo, 256> kTibInfo = BuildInfo();

std::string_view JoinedVowel::Of(Tib second)
{
    for (const JoinedVowel& j : kJoined)
        if (j.second == second) return j.ewts;
    return {};
}

namespace {

// The EWTS spellings of vowels and marks from the table of the block, by their first byte and
// longest first.
struct EwtsSignTable {
    std::array<EwtsSign, 32> signs{};
    int count = 0;
    std::array<std::int8_t, 128> first{};  // the first of signs that starts with a byte, or -1
    std::array<Tib, 128> punctuation{};

    EwtsSignTable()
    {
        auto add = [&](std::string_view name, Tib first, Tib second, bool vowel) {
            signs[count++] = EwtsSign{name, {first, second}, vowel};
        };
        for (int t = 0; t < 256; ++t) {
            const TibInfo& info = kTibInfo[t];
            if (info.ewts.empty() || info.decomposition[0] != 0) continue;
            if (info.cls == TibClass::Vowel) add(info.ewts, static_cast<Tib>(t), 0, true);
            if (info.cls == TibClass::Mark) add(info.ewts, static_cast<Tib>(t), 0, false);
            if ((info.cls == TibClass::Punct || info.cls == TibClass::Digit ||
                 info.cls == TibClass::Mark) &&
                info.ewts.size() == 1)
                punctuation[static_cast<unsigned char>(info.ewts[0])] = static_cast<Tib>(t);
        }
        for (const JoinedVowel& j : kJoined) add(j.ewts, kVowelAa, j.second, true);
        add("a", 0, 0, true);       // the inherent vowel, no sign
        add("\\", 0x84, 0, false);  // the halanta, as ACIP writes it too
        std::stable_sort(signs.begin(), signs.begin() + count,
                         [](const EwtsSign& a, const EwtsSign& b) {
                             if (a.name[0] != b.name[0]) return a.name[0] < b.name[0];
                             return a.name.size() > b.name.size();
                         });
        first.fill(-1);
        for (int i = count - 1; i >= 0; --i)
            first[static_cast<unsigned char>(signs[i].name[0])] = static_cast<std::int8_t>(i);
        // Marks that stand after a stack are no punctuation of their own, but for "&".
        for (const char c : std::string_view("MHX?"))
            punctuation[static_cast<unsigned char>(c)] = 0;
    }
};

const EwtsSignTable& Signs()
{
    static const EwtsSignTable table;
    return table;
}

}  // namespace

const EwtsSign* MatchEwtsSign(const char* p, const char* end)
{
    const EwtsSignTable& table = Signs();
    const auto byte = static_cast<unsigned char>(*p);
    if (byte >= 128) return nullptr;
    for (int i = table.first[byte]; i >= 0 && i < table.count && table.signs[i].name[0] == *p;
         ++i) {
        const std::string_view name = table.signs[i].name;
        if (static_cast<std::size_t>(end - p) >= name.size() &&
            std::equal(name.begin() + 1, name.end(), p + 1))
            return &table.signs[i];
    }
    return nullptr;
}

Tib EwtsPunctuation(unsigned char c)
{
    return c < 128 ? Signs().punctuation[c] : 0;
}

constexpr std::array<bool, 256> BuildInSyllable()
{
    std::array<bool, 256> in{};
    for (int t = 0; t < 256; ++t) {
        const TibClass cls = kTibInfo[t].cls;
        in[t] = cls == TibClass::Letter || cls == TibClass::Subjoined || cls == TibClass::Vowel ||
                cls == TibClass::Mark || cls == TibClass::TsaPhru;
    }
    return in;
}
constexpr std::array<bool, 256> kInSyllable = BuildInSyllable();

bool IsNativeStack(const std::uint8_t* codes, int count)
{
    if (count == 1) return codes[0] < kFixedWa;
    if (count < 1 || count > 4) return false;
    const auto& native = Spelling().native;
    return std::binary_search(native.begin(), native.end(), Pack(codes, count));
}

bool CanPrefix(std::uint8_t prefix, const std::uint8_t* root, int count)
{
    const int p = PrefixIndex(prefix);
    if (p < 0 || count < 1 || count > 4) return false;
    const SpellingTables& tables = Spelling();
    const auto* begin = tables.roots[p].begin();
    const auto* end = begin + tables.rootCount[p];
    if (std::binary_search(begin, end, Pack(root, count))) return true;
    // A wazur under the root counts for nothing (B before S+D+W as before SD).
    return count > 1 && root[count - 1] == 0x5D &&
           std::binary_search(begin, end, Pack(root, count - 1));
}

bool IsSuffix(std::uint8_t code)
{
    switch (code) {
    case 0x42:  // g
    case 0x44:  // ng
    case 0x51:  // d
    case 0x53:  // n
    case 0x56:  // b
    case 0x58:  // m
    case 0x60:  // '
    case 0x62:  // r
    case 0x63:  // l
    case 0x66:  // s
    case 0x4A:  // T
    case 0x4E:  // N
        return true;
    default: return false;
    }
}

bool IsSecondSuffix(std::uint8_t first, std::uint8_t second)
{
    if (second == 0x66) return first == 0x42 || first == 0x44 || first == 0x56 || first == 0x58;
    if (second == 0x51) return first == 0x53 || first == 0x62 || first == 0x63;
    return false;
}

bool PrefersSuffixReading(std::uint8_t prefix, std::uint8_t root)
{
    return (prefix == 0x51 && root == 0x44) || (prefix == 0x56 && root == 0x42) ||
           (prefix == 0x58 && (root == 0x42 || root == 0x44));
}

const EwtsLetter* MatchEwtsLetter(const char* p, const char* end)
{
    const auto first = static_cast<unsigned char>(*p);
    if (first >= 128 || kLetterIndex[first] < 0) return nullptr;
    for (std::size_t r = static_cast<std::size_t>(kLetterIndex[first]); r < std::size(kEwtsLetters);
         ++r) {
        const EwtsLetter& letter = kEwtsLetters[r];
        if (letter.name[0] != *p) continue;
        const std::size_t n = letter.name.size();
        if (static_cast<std::size_t>(end - p) >= n &&
            std::equal(letter.name.begin() + 1, letter.name.end(), p + 1))
            return &letter;
    }
    return nullptr;
}

}  // namespace acip::translit
