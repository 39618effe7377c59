// The syllable reader: cuts a run of syllable letters into clusters, writes each cluster's
// glyphs from the first table of its lookup cascade that knows it, and the vowel letters after
// it through the vowel rules. A cluster that no table knows goes out as Latin text in
// parentheses.

#include "engine/ConvertACIP.h"

namespace acip {

using namespace glyphs;

bool CConvertACIP::ConvertSyllable()
{
    if (!ReadCluster()) return false;
    if (!LookupPrefix() && !LookupSanskrit() && !LookupXtras() && !LookupSuffixInFont44())
        WriteUnknownCluster();
    if (!ConvertVowel()) return false;

    for (;;) {
        if (IsInSet(kDelimiters, currentChar)) return true;
        if (!ReadCluster()) return false;
        if (!LookupSuffix() && !LookupSanskrit() && !LookupXtras() && !LookupPrefix()) {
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
    wroteUnknown_ = true;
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

bool CConvertACIP::ReadCluster()
{
    clusterBuffer.clear();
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
    return true;
}

bool CConvertACIP::WriteGlyphs(const std::string* glyphs)
{
    if (glyphs == nullptr) return false;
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

bool CConvertACIP::LookupSuffixInFont44()
{
    const std::string* glyphs = FindGlyphs(clusterBuffer, tables_->suffix);
    if (glyphs == nullptr) return false;
    EnsureFont(kThirdFont);
    outputStream->WriteText(*glyphs);
    return true;
}

void CConvertACIP::WriteUnknownCluster()
{
    wroteUnknown_ = true;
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
