// Unicode to ACIP, spelled so that the ACIP converter reads it back to the same Unicode. A
// syllable is written by its parts (Syllable.h): a prefix run together with its root (G-Y where
// the two would read as a stack), the root with its vowel letters ("A" when it has none),
// suffixes bare; native stacks run together, others joined by "+" with the aspirated letters
// whole (D+DH). Latin text goes in braces, which the converter copies as Latin text, but for
// what the converter writes for ACIP of its own (an unknown cluster, a folio marker). What ACIP
// cannot spell is written as "[U+XXXX]", which the converter shows as Latin text.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "encoding/AcipSyntax.h"
#include "encoding/Characters.h"
#include "translit/Memo.h"
#include "translit/Syllable.h"
#include "translit/Translit.h"
#include "translit/UnicodeInput.h"
#include "translit/WholeText.h"

namespace acip::translit {

namespace {

// Syllables of up to 32 bytes of UTF-8 (10 Tibetan characters).
using UnicodeMemo = Memo<32>;

constexpr std::string_view kCannotSpell = "a sign that ACIP cannot spell (written as [U+XXXX])";

// Whether the ACIP converter takes a space after the byte c for a space, not a tsheg.
bool SpaceAfter(char c)
{
    return IsInSet(kContinuation, static_cast<std::uint8_t>(c));
}

// Whether cp may stand in a remark ("[...]") and be copied as it is: printable ASCII but for
// the brackets and the marks that keep their meaning there (line ends, sizes, bold).
bool InRemark(char32_t cp)
{
    return cp >= 0x20 && cp < 0x7F &&
           std::string_view("[]{}_()<>").find(static_cast<char>(cp)) == std::string_view::npos;
}

// Whether cp is a byte of an ACIP cluster: ASCII, and no byte that ends one.
bool InCluster(char32_t cp)
{
    return cp > 0x20 && cp < 0x7F && !IsInSet(kDelimiters, static_cast<std::uint8_t>(cp));
}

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

    // The k-th byte from the end (1 or 2) of all that has been written, in this piece of out or
    // before it; 0 when there is none.
    char Back(std::size_t k) const
    {
        const std::size_t n = out->size() - base;
        return n >= k ? (*out)[out->size() - k] : before[2 - (k - n)];
    }
    // A piece of output begins in out, whose bytes so far are another's.
    void Begin(std::string& to)
    {
        out = &to;
        base = to.size();
    }
    // The piece has been written: its last bytes are kept for the next one.
    void End()
    {
        const std::size_t n = out->size() - base;
        if (n >= 2) before[0] = (*out)[out->size() - 2];
        if (n == 1) before[0] = before[1];
        if (n >= 1) before[1] = out->back();
    }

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

    // A tsheg after a syllable is held: the converter writes it itself at a line end, where a
    // space would be one more; after a final G only when a letter begins the next line, which
    // the line end is held for.
    void ReleaseTsheg()
    {
        if (std::exchange(tshegHeld, false)) out->push_back(' ');
    }
    void ResolveLineEnd(bool letterNext)
    {
        if (lineEnd.empty()) return;
        if (!letterNext) out->push_back(' ');
        out->append(lineEnd);
        lineEnd.clear();
        Ended({});
    }

    // Before anything but Latin text: the tsheg, head marks and spaces held back. A space is a
    // space after punctuation, and before a shad after a syllable that ends in KA or GA (the
    // converter writes that space for them); elsewhere it is Latin text.
    void Settle(bool shadNext)
    {
        ReleaseTsheg();
        const bool marker = std::exchange(afterMarker, false);  // the spaces end a folio marker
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
        const bool plain = !braceOpen && Back(1) != 0 &&
                           (SpaceAfter(Back(1)) || marker || (shadNext && endsInKaGa));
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

    void Syllable(std::string_view unit, std::size_t syllableBytes, const char* limit,
                  std::uint64_t offset)
    {
        const std::string_view syllable = unit.substr(0, syllableBytes);
        const std::size_t tshegs = (unit.size() - syllableBytes) / 3;
        if (syllable.size() > UnicodeMemo::kMaxKey) {
            Write(syllable, tshegs, nullptr, nullptr, offset);
            return;
        }
        const UnicodeMemo::Key key = UnicodeMemo::MakeKey(syllable.data(), syllable.size(), limit);
        Write(syllable, tshegs, memo.Find(key), &key, offset);
    }

    bool Known(std::string_view syllable, std::size_t tshegs, const char* limit,
               std::uint64_t offset)
    {
        if (syllable.size() > UnicodeMemo::kMaxKey) return false;
        const UnicodeMemo::Entry* filed =
            memo.Find(UnicodeMemo::MakeKey(syllable.data(), syllable.size(), limit));
        if (filed == nullptr) return false;
        Write(syllable, tshegs, filed, nullptr, offset);
        return true;
    }

    // A syllable and the tshegs after it: its ACIP as filed, else spelled (and filed under key,
    // unless that is null).
    void Write(std::string_view syllable, std::size_t tshegs, const UnicodeMemo::Entry* filed,
               const UnicodeMemo::Key* key, std::uint64_t offset)
    {
        HeldIsText();
        ResolveLineEnd(true);
        Settle(false);
        std::size_t tsheg = 0;
        if (filed != nullptr) {
            const std::string_view acip = filed->Value();
            out->append(acip);
            endsInKaGa = filed->tag != 0;
            // The first tsheg after it, held as TibetanSign holds it after a letter.
            if (tshegs > 0 && !acip.empty() && !SpaceAfter(acip.back())) {
                endsInKaGa = false;
                tshegHeld = true;
                tshegAfterG = acip.back() == 'G' && Back(2) != 'N';
                tsheg = 1;
            }
        } else {
            Spell(syllable, key, offset);
        }
        for (; tsheg < tshegs; ++tsheg) TibetanSign(0x0B, offset + syllable.size() + 3 * tsheg);
    }

    void Spell(std::string_view bytes, const UnicodeMemo::Key* key, std::uint64_t offset)
    {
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
        Ended(bytes);
        if (spelled && key != nullptr)
            memo.Store(*key, std::string_view(*out).substr(start), endsInKaGa ? 1 : 0);
    }

    // What is written last is the syllable bytes, or no syllable (empty).
    void Ended(std::string_view bytes) { endsInKaGa = EndsInKaGa(bytes); }

    static bool EndsInKaGa(std::string_view bytes)
    {
        // The syllable's last letter, subjoined or not, is KA or GA, whatever signs follow it:
        // where the reader of the document makes the converter's tsheg before a shad a space.
        char32_t last = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            const Utf8Char c = Utf8At(bytes.substr(at));
            if (c.length == 0) break;
            if (IsTibetanLetter(c.cp)) last = c.cp;
            at += c.length;
        }
        return last == 0x0F40 || last == 0x0F42 || last == 0x0F90 || last == 0x0F92;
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

    // Three runs of Latin text are what the converter writes for ACIP of its own, and are
    // written as that ACIP again, so that it converts to them again: "(X)", X the bytes of one
    // cluster, is a cluster that no table knows (X, told of again as unknown); "@" and the
    // bytes up to a space or a line end, a folio marker; "[" text "]", a remark. The run is
    // held from its first byte until it is known to be one.
    void Char(char32_t cp, std::uint64_t offset)
    {
        if (!lineEnd.empty()) {
            if (cp == '\n' && lineEnd.back() == '\r') {
                lineEnd.push_back('\n');
                return;
            }
            if (cp != '(') ResolveLineEnd(false);  // a cluster's run tells when it ends
        }
        if (held == Held::Cluster) {
            if (cp == ')' && held_.size() > 1) {
                WriteHeld(1);
                return;
            }
            if (InCluster(cp)) {
                held_.push_back(static_cast<char>(cp));
                return;
            }
            HeldIsText();
        } else if (held == Held::Remark) {
            if (cp == ']') {
                held_.push_back(']');
                WriteHeld(0);
                return;
            }
            if (InRemark(cp) && !(cp == '*' && held_.size() == 1)) {
                held_.push_back(static_cast<char>(cp));
                return;
            }
            HeldIsText();
        } else if (held == Held::Marker) {
            if (cp > 0x20 && cp < 0x7F) {
                held_.push_back(static_cast<char>(cp));
                return;
            }
            if (cp == ' ' || cp == '\n' || cp == '\r')
                WriteHeld(0);
            else
                HeldIsText();
        }
        if (cp == '(' || cp == '@' || cp == '[') {
            held = cp == '(' ? Held::Cluster : cp == '@' ? Held::Marker : Held::Remark;
            heldAt = offset;
            held_.assign(1, static_cast<char>(cp));
            return;
        }
        LatinChar(cp, offset);
    }

    // The run held is ACIP of its own: its bytes from skip on are written as they stand.
    void WriteHeld(std::size_t skip)
    {
        const bool marker = held == Held::Marker;
        const bool cluster = held == Held::Cluster;
        held = Held::None;
        ResolveLineEnd(cluster);
        Settle(false);
        out->append(held_, skip);
        Ended({});
        afterMarker = marker;
    }

    // The run held is Latin text after all: a folio marker that something else than a space or
    // a line end follows, a "(" that no cluster and ")" follow.
    void HeldIsText()
    {
        if (held == Held::None) return;
        held = Held::None;
        ResolveLineEnd(false);
        for (const char c : held_) LatinChar(static_cast<char32_t>(c), heldAt);
    }

    void LatinChar(char32_t cp, std::uint64_t offset)
    {
        if (cp == ' ') {
            ++heldSpaces;
            return;
        }
        if (afterMarker) {  // the spaces that end a folio marker, before Latin text
            afterMarker = false;
            out->append(heldSpaces, ' ');
            heldSpaces = 0;
        }
        if (cp == 0xFEFF && offset == 0) return;  // the byte order mark
        if (cp >= 0x0F00 && cp <= 0x0FFF) {
            TibetanSign(static_cast<Tib>(cp - 0x0F00), offset);
            return;
        }
        if (cp == '\n' || cp == '\r') {
            if (tshegHeld && heldSpaces == 0) {
                tshegHeld = false;  // the line end writes it
                if (tshegAfterG) {
                    lineEnd.push_back(static_cast<char>(cp));
                    return;
                }
            }
            Settle(false);
            out->push_back(static_cast<char>(cp));
            Ended({});
            return;
        }
        ReleaseTsheg();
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
            Ended({});
            return;
        }
        if (!braceOpen) {
            out->push_back('{');
            braceOpen = true;
        }
        out->append(heldSpaces, ' ');
        heldSpaces = 0;
        out->push_back(static_cast<char>(cp));
        Ended({});
    }

    void TibetanSign(Tib t, std::uint64_t offset)
    {
        HeldIsText();
        ResolveLineEnd(false);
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
        Ended({});
        if (t == 0x0D && Back(2) == 'N' && Back(1) == 'G')
            out->push_back('A');  // NG, would read as NGA with a tsheg before the shad
        // After a remark the space is read as a tsheg again; after punctuation as a space.
        if (t == 0x0B && Back(1) != 0 && SpaceAfter(Back(1)) && Back(1) != ']')
            Warn(offset, "a tsheg after punctuation, which ACIP spells as a space");
        else if (t == 0x0B && Back(1) != 0) {
            tshegHeld = true;
            tshegAfterG = Back(1) == 'G' && Back(2) != 'N';
            return;
        }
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
        if (t == 0xBE && Back(1) != 0 && Back(1) != ' ') {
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
        HeldIsText();
        ResolveLineEnd(false);
        Warn(offset, "bytes that are not UTF-8 (written as [U+FFFD])");
        Settle(false);
        AppendCodePoint(*out, 0xFFFD);
    }

    WarningSink warn;
    UnicodeInput input;
    std::string* out = nullptr;
    std::size_t base = 0;     // out's size when this piece of output began
    char before[2] = {0, 0};  // the last two bytes written before it, [1] the last
    std::vector<Stack> stacks;
    std::vector<Role> roles;
    std::vector<bool> under;  // per stack: the small circle U+0F37 is under it
    UnicodeMemo memo;
    bool braceOpen = false;
    bool slashOpen = false;
    bool spelled = true;      // the syllable being written needed no [U+XXXX]
    bool endsInKaGa = false;  // the last syllable ends in KA or GA (EndsInKaGa)
    int headMarks = 0;        // U+0F04 and the U+0F05 after it, held back
    std::uint64_t headAt = 0;
    std::size_t heldSpaces = 0;
    enum class Held { None, Cluster, Marker, Remark };
    Held held = Held::None;  // a run of Latin text that may be ACIP of its own is held
    std::uint64_t heldAt = 0;
    std::string held_;         // its bytes
    bool afterMarker = false;  // a folio marker was written last: the spaces after it end it
    bool tshegHeld = false;    // a tsheg after a syllable, not yet written
    bool tshegAfterG = false;  // and the syllable ends in G (not NG)
    std::string lineEnd;       // the line end after such a tsheg, held
};

UnicodeToAcip::UnicodeToAcip(WarningSink warn) : impl_(std::make_unique<Impl>(std::move(warn))) {}
UnicodeToAcip::~UnicodeToAcip() = default;

void UnicodeToAcip::Feed(std::string_view chunk, std::string& out)
{
    impl_->Begin(out);
    impl_->input.Feed(chunk, *impl_);
    impl_->End();
}

void UnicodeToAcip::Finish(std::string& out)
{
    impl_->Begin(out);
    impl_->input.Finish(*impl_);
    impl_->HeldIsText();
    impl_->ResolveLineEnd(false);
    impl_->Settle(false);
    impl_->End();
}

std::string UnicodeToAcipText(std::string_view unicode, const WarningSink& warn)
{
    return WholeText<UnicodeToAcip>(unicode, warn, unicode.size() / 2);
}

}  // namespace acip::translit
