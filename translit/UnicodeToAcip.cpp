// Unicode to ACIP, spelled so that the ACIP converter reads it back to the same Unicode. A
// syllable is written by its parts (Syllable.h): a prefix run together with its root (G-Y where
// the two would read as a stack), the root with its vowel letters ("A" when it has none),
// suffixes bare; native stacks run together, others joined by "+" with the aspirated letters
// whole (D+DH). Latin text goes in braces, which the converter copies as Latin text. What ACIP
// cannot spell is written as "[U+XXXX]", which the converter shows as Latin text.

#include <cstdio>
#include <string>
#include <vector>

#include "translit/Memo.h"
#include "translit/Syllable.h"
#include "translit/Translit.h"
#include "translit/UnicodeInput.h"

namespace acip::translit {

namespace {

// Syllables of up to 40 bytes of UTF-8 (13 Tibetan characters).
using UnicodeMemo = Memo<5, 32768>;

constexpr std::string_view kCannotSpell = "a sign that ACIP cannot spell (written as [U+XXXX])";

// Bytes after which a space is a space to the ACIP converter, not a tsheg.
constexpr std::string_view kSpaceAfter = " \r\n*:,`#;/]?)>.0123456789";

// Latin characters that the converter would take for marks inside braces.
bool BreaksBraces(char32_t cp)
{
    return cp == '}' || cp == '_' || cp == '(' || cp == ')' || cp == '<' || cp == '>';
}

void AppendCodePoint(std::string& out, char32_t cp)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "[U+%04X]", static_cast<unsigned>(cp));
    out.append(text, static_cast<std::size_t>(n));
}

// The letters of a stack's members, aspirated letters and KSSA whole.
struct Member {
    std::string_view acip;
    int letters;  // how many of the stack's letters it takes
};

bool Aspirates(std::uint8_t code)
{
    return code == 0x42 || code == 0x51 || code == 0x56 || code == 0x5B || code == 0x4C;
}

Member MemberAt(const Stack& s, int k)
{
    const std::uint8_t code = s.codes[k];
    if (k + 1 < s.letterCount) {
        const Tib next = s.letters[k + 1];
        if (next == kSubjoinedHa && Aspirates(code)) {
            switch (code) {
            case 0x42: return {"GH", 2};
            case 0x51: return {"DH", 2};
            case 0x56: return {"BH", 2};
            case 0x5B: return {"DZH", 2};
            default: return {"dH", 2};
            }
        }
        if (next == kSubjoinedSsa && code == 0x40) return {"Ksh", 2};
    }
    return {Info(s.letters[k]).acip, 1};
}

}  // namespace

struct UnicodeToAcip::Impl {
    explicit Impl(WarningSink w) : warn(std::move(w)), input(warn) { stacks.reserve(64); }

    void Warn(std::uint64_t at, std::string_view what) const
    {
        if (warn) warn(at, what);
    }

    void CannotSpell(char32_t cp, std::uint64_t at)
    {
        Warn(at, kCannotSpell);
        spelled = false;
        CloseBraces();
        AppendCodePoint(*out, cp);
    }

    void CloseBraces()
    {
        if (!braceOpen) return;
        out->push_back('}');
        braceOpen = false;
    }

    // Before anything but Latin text: the head marks and spaces held back. A space is a space
    // after punctuation, and before a shad after a syllable that ends in KA or GA (the
    // converter writes that space for them); elsewhere it is Latin text.
    void Settle(bool shadNext)
    {
        if (headMarks > 0) {
            const int marks = headMarks;
            headMarks = 0;
            if (marks == 1) {
                CannotSpell(0x0F04, headAt);
            } else {
                CloseBraces();
                out->push_back(marks == 2 ? '*' : '#');
            }
        }
        if (heldSpaces == 0) {
            CloseBraces();
            return;
        }
        const bool plain =
            !braceOpen && !out->empty() &&
            (kSpaceAfter.find(out->back()) != std::string_view::npos || (shadNext && endsInKaGa));
        if (plain) {
            out->append(heldSpaces, ' ');
        } else {
            if (!braceOpen) out->push_back('{');
            out->append(heldSpaces, ' ');
            out->push_back('}');
            braceOpen = false;
        }
        heldSpaces = 0;
    }

    void Syllable(std::string_view unit, std::size_t syllableBytes, const char* /*limit*/,
                  std::uint64_t offset)
    {
        const std::string_view bytes = unit.substr(0, syllableBytes);
        WriteSyllable(bytes, offset);
        for (std::size_t at = syllableBytes; at < unit.size(); at += 3)
            TibetanSign(0x0B, offset + at);
    }

    void WriteSyllable(std::string_view bytes, std::uint64_t offset)
    {
        Settle(false);
        const bool memoable = bytes.size() <= UnicodeMemo::kMaxKey;
        UnicodeMemo::Key key;
        if (memoable) {
            key = UnicodeMemo::MakeKey(bytes.data(), bytes.size(), nullptr);
            char filed[UnicodeMemo::kMaxValue];
            const int length = memo.Find(key, filed);
            if (length >= 0) {
                out->append(filed, static_cast<std::size_t>(length));
                endsInKaGa = EndsInKaGa(bytes);
                return;
            }
        }
        const std::size_t start = out->size();
        spelled = true;
        ParseStacks(bytes, stacks);
        const int count = static_cast<int>(stacks.size());
        roles.resize(stacks.size());
        // The marks under a syllable count for nothing in its parts: "o" is written after the
        // stack it is under, "%" at the syllable's end (the converter draws it under the stack
        // before the suffixes).
        std::string tail;
        under.assign(stacks.size(), false);
        for (std::size_t i = 0; i < stacks.size(); ++i) {
            Stack& s = stacks[i];
            int kept = 0;
            for (int m = 0; m < s.markCount; ++m) {
                if (s.marks[m] == 0x35)
                    tail.push_back('%');
                else if (s.marks[m] == 0x37)
                    under[i] = true;
                else
                    s.marks[kept++] = s.marks[m];
            }
            s.markCount = static_cast<std::uint8_t>(kept);
        }
        AnalyseRoles(stacks.data(), count, roles.data());
        for (int i = 0; i < count; ++i) {
            const Stack& s = stacks[i];
            const Role role = roles[i];
            if (s.orphan) {
                for (int k = 0; k < s.letterCount; ++k) CannotSpell(0x0F00 + s.letters[k], offset);
                for (int v = 0; v < s.vowelCount; ++v) CannotSpell(0x0F00 + s.vowels[v], offset);
                for (int m = 0; m < s.markCount; ++m) CannotSpell(0x0F00 + s.marks[m], offset);
                if (s.tsaPhru) CannotSpell(0x0F39, offset);
                continue;
            }
            switch (role) {
            case Role::Prefix:
                out->append(Info(s.letters[0]).acip);
                if (PrefixReadsAsStack(s, stacks[i + 1])) out->push_back('-');
                break;
            case Role::Suffix:
                // The second suffix D would begin a stack with the suffix before it.
                if (i > 0 && roles[i - 1] == Role::Suffix && s.codes[0] == 0x51)
                    out->push_back('-');
                out->append(Info(s.letters[0]).acip);
                break;
            case Role::Root: WriteRoot(s, offset); break;
            }
            if (under[i]) out->push_back('o');
        }
        out->append(tail);
        endsInKaGa = EndsInKaGa(bytes);
        if (spelled && memoable) memo.Store(key, std::string_view(*out).substr(start));
    }

    static bool EndsInKaGa(std::string_view bytes)
    {
        // The last character is KA or GA itself (no vowel sign or subjoined letter after it).
        return bytes.size() >= 3 && bytes[bytes.size() - 3] == '\xE0' &&
               bytes[bytes.size() - 2] == '\xBD' &&
               (bytes.back() == '\x80' || bytes.back() == '\x82');
    }

    void WriteRoot(const Stack& s, std::uint64_t offset)
    {
        const bool aChen = s.letterCount == 1 && s.codes[0] == kAChen;
        bool spelledLetter = true;
        if (aChen) {
            out->push_back('A');
        } else {
            spelledLetter = false;
            const bool native = IsNativeStack(s.codes, s.letterCount);
            for (int k = 0; k < s.letterCount;) {
                const Member member = native ? Member{Info(s.letters[k]).acip, 1} : MemberAt(s, k);
                if (member.acip.empty()) {
                    CannotSpell(0x0F00 + s.letters[k], offset);
                } else {
                    if (k > 0 && !native) out->push_back('+');
                    out->append(member.acip);
                    spelledLetter = true;
                }
                k += member.letters;
            }
        }
        if (s.tsaPhru) CannotSpell(0x0F39, offset);
        // The halanta stands for the vowel it removes (K\\).
        const bool halanta = s.vowelCount == 0 && s.markCount > 0 && s.marks[0] == 0x84;
        if (spelledLetter && !halanta) WriteVowels(s, offset);
        for (int m = 0; m < s.markCount; ++m) {
            const Tib mark = s.marks[m];
            const std::string_view acip = Info(mark).acip;
            if (acip.empty())
                CannotSpell(0x0F00 + mark, offset);
            else
                out->append(acip);
        }
    }

    void WriteVowels(const Stack& s, std::uint64_t offset)
    {
        if (s.vowelCount == 0) {
            out->push_back('A');
            return;
        }
        int v = 0;
        if (s.vowels[0] == kVowelAa) {
            out->push_back('\'');
            if (s.vowelCount == 1) {
                out->push_back('A');
                return;
            }
            v = 1;
        }
        out->append(Info(s.vowels[v]).acip);
        for (++v; v < s.vowelCount; ++v) CannotSpell(0x0F00 + s.vowels[v], offset);
    }

    void Char(char32_t cp, std::uint64_t offset)
    {
        if (cp == ' ') {
            ++heldSpaces;
            return;
        }
        if (cp == 0xFEFF && offset == 0) return;  // the byte order mark
        if (cp >= 0x0F00 && cp <= 0x0FFF) {
            TibetanSign(static_cast<Tib>(cp - 0x0F00), offset);
            return;
        }
        if (cp == '\n' || cp == '\r') {
            Settle(false);
            out->push_back(static_cast<char>(cp));
            endsInKaGa = false;
            return;
        }
        if (!IsLatin(cp) && cp != '\t')
            Warn(offset, "a character that is neither Tibetan nor Latin");
        if (headMarks > 0) Settle(false);
        if (cp >= 0x7F || cp < 0x20 || BreaksBraces(cp)) {
            if (heldSpaces > 0) {
                if (!braceOpen) out->push_back('{');
                braceOpen = true;
                out->append(heldSpaces, ' ');
                heldSpaces = 0;
            }
            CannotSpell(cp, offset);
            endsInKaGa = false;
            return;
        }
        if (!braceOpen) {
            out->push_back('{');
            braceOpen = true;
        }
        out->append(heldSpaces, ' ');
        heldSpaces = 0;
        out->push_back(static_cast<char>(cp));
        endsInKaGa = false;
    }

    void TibetanSign(Tib t, std::uint64_t offset)
    {
        if (t == 0x04) {
            Settle(false);
            headMarks = 1;
            headAt = offset;
            return;
        }
        if (t == 0x05 && headMarks > 0 && headMarks < 3) {
            if (++headMarks == 3) Settle(false);
            return;
        }
        Settle(t == 0x0D);
        endsInKaGa = false;
        const std::size_t n = out->size();
        if (t == 0x0D && n >= 2 && (*out)[n - 2] == 'N' && (*out)[n - 1] == 'G')
            out->push_back('A');  // NG, would read as NGA with a tsheg before the shad
        if (t == 0x0B && n > 0 && kSpaceAfter.find(out->back()) != std::string_view::npos)
            Warn(offset, "a tsheg after punctuation, which ACIP spells as a space");
        const TibInfo& info = Info(t);
        if (info.cls == TibClass::Unassigned)
            Warn(offset, "a code point of the Tibetan block that Unicode does not assign");
        if (t == 0x3C || t == 0x3D) {
            // The converter's "/" opens and closes the brackets in turn.
            if ((t == 0x3C) == slashOpen) {
                CannotSpell(0x0F00 + t, offset);
                return;
            }
            slashOpen = !slashOpen;
        }
        if (t == 0xBE && !out->empty() && out->back() != ' ') {
            out->push_back('x');  // under the syllable before
            return;
        }
        if (info.acip.empty() || t == 0xBE) {
            CannotSpell(0x0F00 + t, offset);
            return;
        }
        out->append(info.acip);
    }

    void Invalid(std::uint64_t offset)
    {
        Warn(offset, "bytes that are not UTF-8 (written as [U+FFFD])");
        Settle(false);
        AppendCodePoint(*out, 0xFFFD);
    }

    WarningSink warn;
    UnicodeInput input;
    std::string* out = nullptr;
    std::vector<Stack> stacks;
    std::vector<Role> roles;
    std::vector<bool> under;  // per stack: the small circle U+0F37 is under it
    UnicodeMemo memo;
    bool braceOpen = false;
    bool slashOpen = false;
    bool spelled = true;      // the syllable being written needed no [U+XXXX]
    bool endsInKaGa = false;  // the last syllable ends in KA or GA
    int headMarks = 0;        // U+0F04 and the U+0F05 after it, held back
    std::uint64_t headAt = 0;
    std::size_t heldSpaces = 0;
};

UnicodeToAcip::UnicodeToAcip(WarningSink warn) : impl_(std::make_unique<Impl>(std::move(warn))) {}
UnicodeToAcip::~UnicodeToAcip() = default;

void UnicodeToAcip::Feed(std::string_view chunk, std::string& out)
{
    impl_->out = &out;
    impl_->input.Feed(chunk, *impl_);
}

void UnicodeToAcip::Finish(std::string& out)
{
    impl_->out = &out;
    impl_->input.Finish(*impl_);
    impl_->Settle(false);
}

std::string UnicodeToAcipText(std::string_view unicode, const WarningSink& warn)
{
    UnicodeToAcip converter(warn);
    std::string out;
    out.reserve(unicode.size() / 2);
    converter.Feed(unicode, out);
    converter.Finish(out);
    return out;
}

}  // namespace acip::translit
