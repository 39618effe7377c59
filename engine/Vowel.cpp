// Vowel signs: the vowel letters after a cluster become glyph bytes of font 42. The form of the
// E, I, O and U signs follows the cluster's last glyph (lastChar of the output); two vowel
// letters in a row make one combined glyph or a fixed pair.

#include "engine/ConvertACIP.h"

namespace acip {

namespace {

// Last glyphs that take the second form of the E, I and O signs.
bool TakesSecondForm(std::uint8_t lastGlyph)
{
    return lastGlyph == 'g' || lastGlyph == 'h' || lastGlyph == 'j';
}

}  // namespace

std::uint8_t CConvertACIP::USign(std::uint8_t lastGlyph)
{
    if (IsInSet(kUSet1, lastGlyph)) return 36;
    if (IsInSet(kUSet2, lastGlyph)) return 37;
    if (IsInSet(kUSet3, lastGlyph)) return 94;
    if (IsInSet(kUSet4, lastGlyph)) return 38;
    return 94;
}

bool CConvertACIP::ConvertVowel()
{
    EnsureFont(42);
    savedVowel = currentChar;
    if (!IsInSet(kVowels, savedVowel)) return false;
    if (!NextChar()) return false;

    if (!IsInSet(kVowels, currentChar)) {
        const std::uint8_t last = outputStream->lastChar;
        const bool second = TakesSecondForm(last);
        switch (savedVowel) {
        case 'E': outputStream->WriteChar(second ? 161 : 42); break;
        case 'I': outputStream->WriteChar(second ? 220 : 35); break;
        case 'O': outputStream->WriteChar(second ? 225 : 40); break;
        case 'U': outputStream->WriteChar(USign(last)); break;
        case 'i': outputStream->WriteChar(203); break;
        case 'm': return false;
        default: break;  // A: the inherent vowel has no sign
        }
        return true;
    }

    switch (currentChar) {
    case 'E': outputStream->WriteChar(204); break;
    case 'O': outputStream->WriteChar(205); break;
    case 'i': outputStream->WriteChar(76); break;
    case 'm':
        switch (savedVowel) {
        case 'A': outputStream->WriteChar(61); break;
        case 'E': outputStream->WriteChar(135); break;
        case 'I': outputStream->WriteChar(134); break;
        case 'O':
            outputStream->WriteChar(40);
            outputStream->WriteChar(177);
            break;
        case 'U': WriteUAnusvara(); break;
        case 'i':
            // The reversed gi gu (and the vocalic r and l, KRi) keeps its sign: the anusvara
            // goes above it, where it goes above the O.
            outputStream->WriteChar(203);
            outputStream->WriteChar(177);
            break;
        default: return false;  // m before m
        }
        break;
    default: return false;  // A, I or U as the second letter
    }
    return NextChar();
}

void CConvertACIP::WriteUAnusvara()
{
    // The input stands just past the m: U at p - 2, the two bytes before it at p - 4 and p - 3.
    // Bytes before the start of the input count as neither "H" nor "'".
    const std::int64_t p = inputStream->GetPosition();
    bool afterHa = false;
    if (p - 4 >= 0) {
        inputStream->SetPosition(p - 4);
        NextChar();
        const std::uint8_t b1 = currentChar;
        NextChar();
        afterHa = b1 == 'H' && currentChar == '\'';
    } else {
        inputStream->SetPosition(p - 2);
    }
    NextChar();  // the U again
    NextChar();  // the m again
    if (afterHa) {
        outputStream->WriteChar(80);
        return;
    }
    // The U takes the form a single U would take after the cluster's last glyph, the default
    // form included: a glyph in no U set keeps its U too.
    const std::uint8_t last = outputStream->lastChar;
    outputStream->WriteChar(61);
    outputStream->WriteChar(USign(last));
}

}  // namespace acip
