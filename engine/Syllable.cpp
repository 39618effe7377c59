// The syllable reader: cuts a run of syllable letters into clusters, writes each cluster's
// glyphs from the first table of its lookup cascade that knows it, and the vowel letters after
// it through the vowel rules. Two rules join the cascades: the da drag (a final ND, RD or LD
// after a vowel is two suffixes) and, last, a run of letters that no table knows read as the
// stack of its letters. A cluster that is still unknown goes out as Latin text in parentheses.

#include <algorithm>
#include <iterator>
#include <string_view>

#include "engine/ConvertACIP.h"

namespace acip {

using namespace glyphs;

namespace {

// The ACIP letters, longest first, the aspirates and the lower-case retroflexes each one
// letter; the a-chen A is left out, as a run that begins with it is the a-chen before a stack
// (ARTHA), which the tables list.
constexpr std::string_view kLetters[] = {
    "DZH", "Ksh", "KH", "GH", "NG", "CH", "NY", "TH", "DH", "PH", "BH", "TZ", "TS", "DZ",
    "ZH",  "SH",  "th", "dH", "sh", "K",  "G",  "C",  "J",  "T",  "D",  "N",  "P",  "B",
    "M",   "W",   "V",  "Z",  "'",  "Y",  "R",  "L",  "S",  "H",  "t",  "d",  "n"};

// The cluster spelled with "+" between each two of its letters (KSMY: K+S+M+Y, TSH: TS+H,
// KS+M: K+S+M), a "'" at its end kept there as the long vowel sign; empty when a byte
// belongs to no letter.
std::string PlusSpelling(std::string_view cluster)
{
    const bool longVowel = cluster.size() > 1 && cluster.back() == '\'';
    if (longVowel) cluster.remove_suffix(1);
    std::string spelled;
    for (std::size_t i = 0; i < cluster.size();) {
        if (cluster[i] == '+') {
            ++i;
            continue;
        }
        const auto* letter =
            std::find_if(std::begin(kLetters), std::end(kLetters),
                         [&](std::string_view l) { return cluster.substr(i, l.size()) == l; });
        if (letter == std::end(kLetters)) return {};
        if (!spelled.empty()) spelled += '+';
        spelled += *letter;
        i += letter->size();
    }
    if (longVowel) spelled += '\'';
    return spelled;
}

}  // namespace

bool CConvertACIP::ConvertSyllable()
{
    if (!ReadCluster()) return false;
    if (!LookupPrefix() && !LookupSanskrit() && !LookupXtras() && !LookupSuffixInFont44() &&
        !LookupPlusSpelling())
        WriteUnknownCluster();
    if (!ConvertVowel()) return false;

    for (;;) {
        if (IsInSet(kDelimiters, currentChar)) return true;
        if (!ReadCluster()) return false;
        if (!LookupSuffix() && !LookupDaDrag() && !LookupSanskrit() && !LookupXtras() &&
            !LookupPrefix() && !LookupPlusSpelling()) {
            WriteUnknownCluster();
            // The input ended inside its vowel letters: no byte is left to look at.
            if (inputStream->AtEnd()) return false;
        }
        if (IsInSet(kVowels, currentChar) && !ConvertVowel()) return false;
    }
}

void CConvertACIP::StreamUnknownCluster(std::uint8_t byte)
{
    // The cluster is longer than any that the tables know (clusterBuffer already is), so it
    // goes out as the unknown cluster it is while it is read, and its length stays bounded in
    // memory. Nothing is written between reading a cluster and writing it unknown, so the
    // document is the same as if it had been kept whole.
    unitTold_ = true;
    if (!clusterStreamed_) {
        OpenUnknownCluster();
        clusterStreamed_ = true;
        clusterLength = static_cast<std::int64_t>(clusterBuffer.size());
    }
    outputStream->WriteChar(byte);
    ++clusterLength;
}

void CConvertACIP::OpenUnknownCluster()
{
    FontSwitch(kLatinFont);
    outputStream->WriteChar('(');
    for (const char c : clusterBuffer) outputStream->WriteChar(static_cast<std::uint8_t>(c));
}

void CConvertACIP::ReadApostrophes()
{
    // A typographic apostrophe in a cluster, as word processors put it for the ACIP "'", is read
    // as that: U+2019 in UTF-8 (three bytes) or byte 0x92 of Windows-1252. The bytes of a
    // cluster streamed out as unknown are already written; those of one that held a zero byte,
    // which the cluster leaves out, are no typed text and may not stand side by side in the
    // input, so they stay as they are.
    static constexpr std::string_view kUtf8 = "\xE2\x80\x99";
    if (clusterStreamed_ || clusterDroppedNul_ || (clusterHighBytes_ & 0x80) == 0) return;
    std::int64_t dropped = 0;  // input bytes before at that the replacements took out
    for (std::size_t at = 0; at < clusterBuffer.size(); ++at) {
        const bool utf8 = clusterBuffer.compare(at, kUtf8.size(), kUtf8) == 0;
        if (!utf8 && clusterBuffer[at] != '\x92') continue;
        const std::size_t length = utf8 ? kUtf8.size() : 1;
        clusterBuffer.replace(at, length, 1, '\'');
        unitTold_ = true;
        if (hooks_ != nullptr && hooks_->readAs)
            hooks_->readAs(clusterStart + static_cast<std::int64_t>(at) + dropped,
                           static_cast<std::int64_t>(length),
                           "a typographic apostrophe, read as the ACIP \"'\"");
        dropped += static_cast<std::int64_t>(length) - 1;
    }
}

bool CConvertACIP::ReadCluster()
{
    clusterBuffer.clear();
    clusterHighBytes_ = 0;
    clusterDroppedNul_ = false;
    clusterStreamed_ = false;
    clusterStart = Offset();
    AppendToCluster(currentChar);
    if (!NextChar()) return false;
    while (!IsInSet(kVowels, currentChar) && !IsInSet(kDelimiters, currentChar)) {
        AppendToCluster(currentChar);
        if (!NextChar()) return false;
    }

    // G look-ahead: a cluster beginning with G takes "end byte, hyphen, next letter" when a
    // hyphen follows its end byte (the old GA-Y spelling).
    if (!clusterBuffer.empty() && clusterBuffer[0] == 'G') {
        if (!NextChar()) return false;
        const std::int64_t p = inputStream->GetPosition();
        inputStream->SetPosition(p - 2);
        if (currentChar == '-') {
            for (int i = 0; i < 3; ++i) {
                NextChar();
                AppendToCluster(currentChar);
            }
            if (!NextChar()) return false;
        } else {
            NextChar();
        }
    }

    // A+ rule, twice: an "A" followed by "+" joins the cluster with the letters after the "+".
    for (int i = 0; i < 2; ++i) {
        if (currentChar != 'A') continue;
        // Reading the next byte and moving back over it changes nothing when it is no "+".
        const int next = inputStream->LookAhead();
        if (next >= 0 && next != '+') break;
        const std::int64_t p = inputStream->GetPosition();
        if (!NextChar()) return false;
        if (currentChar == '+') {
            AppendToCluster('A');
            AppendToCluster('+');
            if (!NextChar()) return false;
            // The letter after the "+" may be the a-chen A: it is a letter of the cluster, and
            // the vowel letters after it are its own (R'A+AE: E, not the pair A E).
            if (currentChar == 'A') {
                AppendToCluster('A');
                if (!NextChar()) return false;
            }
            while (!IsInSet(kVowels, currentChar) && !IsInSet(kDelimiters, currentChar)) {
                AppendToCluster(currentChar);
                if (!NextChar()) return false;
            }
        } else {
            inputStream->SetPosition(p - 1);
            NextChar();
            // Back on the same "A" with the same counts: a second pass would read and step back
            // over the same bytes and change nothing, so it is left out.
            break;
        }
    }
    ReadApostrophes();
    return true;
}

bool CConvertACIP::WriteGlyphs(std::optional<std::string_view> glyphs)
{
    if (!glyphs) return false;
    outputStream->WriteText(*glyphs);
    return true;
}

bool CConvertACIP::LookupPrefix()
{
    return WriteGlyphs(FindGlyphs(clusterBuffer, tables_->prefix));
}

bool CConvertACIP::LookupSanskrit()
{
    return WriteGlyphs(FindGlyphs(clusterBuffer, tables_->sanskrit));
}

bool CConvertACIP::LookupXtras()
{
    return WriteGlyphs(FindGlyphs(clusterBuffer, tables_->xtras));
}

bool CConvertACIP::LookupSuffix()
{
    return WriteGlyphs(FindGlyphs(clusterBuffer, tables_->suffix));
}

bool CConvertACIP::LookupDaDrag()
{
    // ACIP writes every vowel, so after a vowel a cluster that ends its syllable is the
    // syllable's suffixes: a final N, R or L and D is a suffix and the da drag (GYURD = གྱུརད),
    // where the same letters before a vowel are a stack (PANDI = པནྡི). Each letter is written
    // as the Suffix table writes it alone.
    if (IsInSet(kVowels, currentChar) || clusterBuffer.size() != 2 || clusterBuffer[1] != 'D' ||
        !IsInSet(kDaDragSuffixes, static_cast<std::uint8_t>(clusterBuffer[0])))
        return false;
    const auto suffix = FindGlyphs(std::string_view(clusterBuffer).substr(0, 1), tables_->suffix);
    const auto da = FindGlyphs("D", tables_->suffix);
    if (!suffix || !da) return false;
    outputStream->WriteText(*suffix);
    outputStream->WriteText(*da);
    return true;
}

bool CConvertACIP::LookupPlusSpelling()
{
    // A run of letters that no table knows, neither as a native reading nor as a stack, is the
    // stack of its letters: the Sanskrit table's stack spelled with "+" between them.
    if (clusterStreamed_) return false;
    const std::string spelled = PlusSpelling(clusterBuffer);
    if (spelled.empty() || spelled == clusterBuffer) return false;
    return WriteGlyphs(FindGlyphs(spelled, tables_->sanskrit));
}

bool CConvertACIP::LookupSuffixInFont44()
{
    const auto glyphs = FindGlyphs(clusterBuffer, tables_->suffix);
    if (!glyphs) return false;
    EnsureFont(kThirdFont);
    outputStream->WriteText(*glyphs);
    return true;
}

void CConvertACIP::WriteUnknownCluster()
{
    unitTold_ = true;
    if (!clusterStreamed_) {
        clusterLength = static_cast<std::int64_t>(clusterBuffer.size());
        OpenUnknownCluster();
    }
    if (hooks_ != nullptr && hooks_->unknownCluster)
        hooks_->unknownCluster(clusterStart, clusterBuffer, clusterLength);

    while (IsInSet(kVowels, currentChar)) {
        outputStream->WriteChar(currentChar);
        if (!NextChar()) return;
    }
    outputStream->WriteChar(')');
    // Back to the glyph font, with the font state left at 3: the next operation that needs
    // font 42 writes its own switch.
    WriteSwitchLiteral(kMainFont, smallSize);
}

}  // namespace acip
