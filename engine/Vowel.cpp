// Vowel signs: the vowel letters after a cluster become glyph bytes of the main font. The form
// of the E, I, O and U signs follows the cluster's last glyph (lastChar of the output); two
// vowel letters in a row make one combined glyph or a fixed pair.

#include "engine/ConvertACIP.h"

namespace acip {

using namespace glyphs::main;

namespace {

// Last glyphs that take the second form of the E, I and O signs.
constexpr ByteSet kSecondForm(glyphs::kSecondFormGlyphs);

bool TakesSecondForm(std::uint8_t lastGlyph)
{
    return IsInSet(kSecondForm, lastGlyph);
}

}  // namespace

std::uint8_t CConvertACIP::USign(std::uint8_t lastGlyph)
{
    if (IsInSet(kUSet1, lastGlyph)) return kUUnderOneLetter;
    if (IsInSet(kUSet2, lastGlyph)) return kUUnderAStackOfThree;
    if (IsInSet(kUSet3, lastGlyph)) return kUUnderAStackOfTwo;
    if (IsInSet(kUSet4, lastGlyph)) return kUUnderAStackOfFour;
    return kUUnderAStackOfTwo;
}

bool CConvertACIP::ConvertVowel()
{
    EnsureFont(glyphs::kMainFont);
    savedVowel = currentChar;
    if (!IsInSet(kVowels, savedVowel)) return false;
    if (!NextChar()) return false;

    if (!IsInSet(kVowels, currentChar)) {
        const std::uint8_t last = outputStream->lastChar;
        const bool second = TakesSecondForm(last);
        switch (savedVowel) {
        case 'E': outputStream->WriteChar(second ? kEForTzaTsaDza : kE); break;
        case 'I': outputStream->WriteChar(second ? kIForTzaTsaDza : kI); break;
        case 'O': outputStream->WriteChar(second ? kOForTzaTsaDza : kO); break;
        case 'U': outputStream->WriteChar(USign(last)); break;
        case 'i': outputStream->WriteChar(kReversedI); break;
        case 'm': return false;
        default: break;  // A: the inherent vowel has no sign
        }
        return true;
    }

    switch (currentChar) {
    case 'E': outputStream->WriteChar(kEe); break;
    case 'O': outputStream->WriteChar(kOo); break;
    case 'i': outputStream->WriteChar(kReversedIAfterAVowel); break;
    case 'm':
        switch (savedVowel) {
        case 'A': outputStream->WriteChar(kAnusvara); break;
        case 'E': outputStream->WriteChar(kEWithAnusvara); break;
        case 'I': outputStream->WriteChar(kIWithAnusvara); break;
        case 'O':
            outputStream->WriteChar(kO);
            outputStream->WriteChar(kAnusvaraOverO);
            break;
        case 'U': WriteUAnusvara(); break;
        case 'i':
            // The reversed gi gu (and the vocalic r and l, KRi) keeps its sign: the anusvara
            // goes above it, where it goes above the O.
            outputStream->WriteChar(kReversedI);
            outputStream->WriteChar(kAnusvaraOverO);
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
        outputStream->WriteChar(kUWithAnusvaraUnderHaWithAChung);
        return;
    }
    // The U takes the form a single U would take after the cluster's last glyph, the default
    // form included: a glyph in no U set keeps its U too.
    const std::uint8_t last = outputStream->lastChar;
    outputStream->WriteChar(kAnusvara);
    outputStream->WriteChar(USign(last));
}

}  // namespace acip
