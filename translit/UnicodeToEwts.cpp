// Unicode to EWTS. A syllable is written by its parts (Syllable.h): a root stack with its vowel
// ("a" when it has none), a prefix and suffixes as bare letters; native stacks run together,
// others joined by "+". Tibetan signs that EWTS has no letter for are \u escapes; other text
// goes in brackets, with the spaces beside it.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "translit/Memo.h"
#include "translit/OutBuffer.h"
#include "translit/Syllable.h"
#include "translit/Translit.h"
#include "translit/UnicodeInput.h"
#include "translit/WholeText.h"

namespace acip::translit {

namespace {

// Syllables of up to 16 bytes of UTF-8 (5 Tibetan characters: nearly every syllable) whose EWTS
// fits in 14 bytes are filed in entries of half a cache line, so that twice as many stay in the
// processor's caches, and their keys are read, hashed and compared in one piece of 16 bytes; the
// rest of up to 32 bytes (10 characters), in whole lines.
using ShortMemo = Memo<16, 32>;
using LongMemo = Memo<32>;

void AppendEscape(std::string& out, char32_t cp)
{
    char text[12];
    const int n = cp > 0xFFFF
                      ? std::snprintf(text, sizeof text, "\\U%08x", static_cast<unsigned>(cp))
                      : std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(cp));
    out.append(text, static_cast<std::size_t>(n));
}

void AppendEscape(std::string& out, Tib t)
{
    AppendEscape(out, static_cast<char32_t>(0x0F00 + t));
}

void AppendSign(std::string& out, Tib t)
{
    const std::string_view ewts = Info(t).ewts;
    if (ewts.empty())
        AppendEscape(out, t);
    else
        out.append(ewts);
}

// The vowel signs of a stack (in canonical order): the long vowel sign joins a following I, U
// or reversed I; several vowels are joined by "+".
void AppendVowels(std::string& out, const Stack& s)
{
    for (int v = 0; v < s.vowelCount; ++v) {
        if (v > 0) out.push_back('+');
        if (s.vowels[v] == kVowelAa && v + 1 < s.vowelCount) {
            const std::string_view joined = JoinedVowel::Of(s.vowels[v + 1]);
            if (!joined.empty()) {
                out.append(joined);
                ++v;
                continue;
            }
        }
        AppendSign(out, s.vowels[v]);
    }
}

void AppendLetters(std::string& out, const Stack& s)
{
    const bool native = IsNativeStack(s.codes, s.letterCount);
    for (int k = 0; k < s.letterCount; ++k) {
        if (k > 0 && !native) out.push_back('+');
        out.append(Info(s.letters[k]).ewts);
    }
}

void AppendStack(std::string& out, const Stack& s)
{
    if (s.orphan) {
        for (int k = 0; k < s.letterCount; ++k) AppendEscape(out, s.letters[k]);
        if (s.tsaPhru) AppendEscape(out, Tib{0x39});
        for (int v = 0; v < s.vowelCount; ++v) AppendEscape(out, s.vowels[v]);
        for (int m = 0; m < s.markCount; ++m) AppendEscape(out, s.marks[m]);
        return;
    }
    const bool aChen = s.letterCount == 1 && s.codes[0] == kAChen;
    if (aChen) {
        if (s.vowelCount > 0) {
            // The vowel stands for a-chen and its vowel; after an "a" a vowel that begins
            // with i or u would join it (ai, au), so a "." parts them.
            const Tib first = s.vowels[0];
            if (!out.empty() && out.back() == 'a' && (first == 0x72 || first == 0x74))
                out.push_back('.');
            AppendVowels(out, s);
        } else {
            out.push_back('a');
        }
        // A tsa-phru after what stands for a-chen ("a^", "i^"): "a^i" reads as two stacks.
        if (s.tsaPhru) out.push_back('^');
    } else {
        AppendLetters(out, s);
        if (s.tsaPhru) out.push_back('^');
        if (s.vowelCount == 0)
            out.push_back('a');
        else
            AppendVowels(out, s);
    }
    for (int m = 0; m < s.markCount; ++m) AppendSign(out, s.marks[m]);
}

}  // namespace

struct UnicodeToEwts::Impl {
    explicit Impl(WarningSink w) : warn(std::move(w)), input(warn) { stacks.reserve(64); }

    void Warn(std::uint64_t at, std::string_view what) const
    {
        if (warn) warn(at, what);
    }

    void Repeat(std::size_t n, char c)
    {
        for (; n > 0; --n) o.Put(c);
    }

    // Before Tibetan or a line end: the spaces held back, and the bracket closed.
    void EndLatin()
    {
        if (bracketOpen) {
            Repeat(heldSpaces, ' ');
            o.Put(']');
            bracketOpen = false;
        } else {
            Repeat(heldSpaces, '_');
        }
        heldSpaces = 0;
    }

    void OpenBracket()
    {
        if (!bracketOpen) {
            o.Put('[');
            bracketOpen = true;
        }
        Repeat(heldSpaces, ' ');
        heldSpaces = 0;
    }

    void Syllable(std::string_view unit, std::size_t syllableBytes, const char* limit,
                  std::uint64_t offset)
    {
        const std::string_view syllable = unit.substr(0, syllableBytes);
        const std::size_t tshegs = (unit.size() - syllableBytes) / 3;
        if (WriteFiled(syllable, tshegs, limit)) return;
        if (Convert(syllable, offset)) File(syllable, limit);
        Repeat(tshegs, ' ');
    }

    bool Known(std::string_view syllable, std::size_t tshegs, const char* limit,
               std::uint64_t /*offset*/)
    {
        return WriteFiled(syllable, tshegs, limit);
    }

    // A syllable's EWTS as a memo holds it, and its tshegs, written; false: neither holds it.
    bool WriteFiled(std::string_view syllable, std::size_t tshegs, const char* limit)
    {
        if (syllable.size() <= ShortMemo::kMaxKey) {
            const ShortMemo::Entry* filed =
                shortMemo.Find(ShortMemo::MakeKey(syllable.data(), syllable.size(), limit));
            if (filed != nullptr) {
                Write(*filed, tshegs);
                return true;
            }
        }
        return WriteFiledLong(syllable, tshegs, limit);
    }

    // The same from the long memo (apart, so that the short path is all that the fast loop
    // holds).
    [[gnu::noinline]] bool WriteFiledLong(std::string_view syllable, std::size_t tshegs,
                                          const char* limit)
    {
        if (syllable.size() > LongMemo::kMaxKey) return false;
        const LongMemo::Entry* filed =
            longMemo.Find(LongMemo::MakeKey(syllable.data(), syllable.size(), limit));
        if (filed == nullptr) return false;
        Write(*filed, tshegs);
        return true;
    }

    // The syllable just converted (its EWTS in scratch), filed in the short memo where it fits,
    // else in the long one where it fits.
    void File(std::string_view syllable, const char* limit)
    {
        if (syllable.size() <= ShortMemo::kMaxKey && scratch.size() <= ShortMemo::kMaxValue)
            shortMemo.Store(ShortMemo::MakeKey(syllable.data(), syllable.size(), limit), scratch);
        else if (syllable.size() <= LongMemo::kMaxKey)
            longMemo.Store(LongMemo::MakeKey(syllable.data(), syllable.size(), limit), scratch);
    }

    // A syllable's filed EWTS and a space for each tsheg after it.
    template <class Entry>
    void Write(const Entry& filed, std::size_t tshegs)
    {
        if (bracketOpen || heldSpaces > 0) EndLatin();
        static_assert(sizeof filed.value + 16 <= OutBuffer::kSlack);
        char* w = o.Here();
        std::memcpy(w, filed.value, sizeof filed.value);
        w += filed.length;
        std::memcpy(w, "                ", 16);
        if (tshegs <= 16) {
            o.WroteTo(w + tshegs);
        } else {
            o.WroteTo(w);
            Repeat(tshegs, ' ');
        }
    }

    // A syllable that the memos do not hold, converted into scratch and written; whether it may
    // be filed (it did not warn).
    [[gnu::noinline]] bool Convert(std::string_view syllable, std::uint64_t offset)
    {
        if (bracketOpen || heldSpaces > 0) EndLatin();
        scratch.clear();
        ParseStacks(syllable, stacks);
        const int count = static_cast<int>(stacks.size());
        roles.resize(stacks.size());
        AnalyseRoles(stacks.data(), count, roles.data());
        bool warned = false;
        for (int i = 0; i < count; ++i) {
            const Stack& s = stacks[i];
            if (s.orphan && !warned) {
                Warn(offset, "a vowel sign, subjoined letter or mark without a letter before it");
                warned = true;
            }
            switch (roles[i]) {
            case Role::Prefix:
                scratch.append(Info(s.letters[0]).ewts);
                if (PrefixReadsAsStack(s, stacks[i + 1])) scratch.push_back('.');
                break;
            case Role::Suffix: scratch.append(Info(s.letters[0]).ewts); break;
            case Role::Root: AppendStack(scratch, s); break;
            }
        }
        o.Append(scratch);
        return !warned;
    }

    void Char(char32_t cp, std::uint64_t offset)
    {
        if (cp == ' ') {
            ++heldSpaces;
            return;
        }
        if (cp >= 0x0F00 && cp <= 0x0FFF) {
            if (bracketOpen || heldSpaces > 0) EndLatin();
            const Tib t = static_cast<Tib>(cp - 0x0F00);
            const TibInfo& info = Info(t);
            if (info.cls == TibClass::Unassigned)
                Warn(offset, "a code point of the Tibetan block that Unicode does not assign");
            if (info.cls == TibClass::Punct || info.cls == TibClass::Digit) {
                o.Append(info.ewts);
            } else {
                scratch.clear();
                AppendEscape(scratch, t);
                o.Append(scratch);
            }
            return;
        }
        if (cp == '\n' || cp == '\r') {
            if (bracketOpen || heldSpaces > 0) EndLatin();
            o.Put(static_cast<char>(cp));
            return;
        }
        if (cp == 0xFEFF && offset == 0) return;  // the byte order mark
        if (!IsLatin(cp) && cp != '\t')
            Warn(offset, "a character that is neither Tibetan nor Latin");
        OpenBracket();
        if (cp == '[' || cp == ']' || cp == '\\') o.Put('\\');
        scratch.clear();
        AppendUtf8(scratch, cp);
        o.Append(scratch);
    }

    void Invalid(std::uint64_t offset)
    {
        Warn(offset, "bytes that are not UTF-8 (written as U+FFFD)");
        OpenBracket();
        o.Append("\xEF\xBF\xBD");
    }

    WarningSink warn;
    UnicodeInput input;
    OutBuffer o;
    std::string scratch;  // a syllable converted anew, a character
    std::vector<Stack> stacks;
    std::vector<Role> roles;
    ShortMemo shortMemo;
    LongMemo longMemo;
    bool bracketOpen = false;
    std::size_t heldSpaces = 0;
};

UnicodeToEwts::UnicodeToEwts(WarningSink warn) : impl_(std::make_unique<Impl>(std::move(warn))) {}
UnicodeToEwts::~UnicodeToEwts() = default;

void UnicodeToEwts::Feed(std::string_view chunk, std::string& out)
{
    impl_->o.Attach(out);
    impl_->input.Feed(chunk, *impl_);
    impl_->o.Flush();
}

void UnicodeToEwts::Finish(std::string& out)
{
    impl_->o.Attach(out);
    impl_->input.Finish(*impl_);
    if (impl_->bracketOpen || impl_->heldSpaces > 0) impl_->EndLatin();
    impl_->o.Flush();
}

std::string UnicodeToEwtsText(std::string_view unicode, const WarningSink& warn)
{
    return WholeText<UnicodeToEwts>(unicode, warn, unicode.size());
}

}  // namespace acip::translit
