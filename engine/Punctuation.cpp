// Delimiters: syllable marks and spaces, line ends, Tibetan punctuation glyphs, digits and page
// markers as Latin text, and the in-band marks for type size, bold and the slash glyphs.
//
// Every rule ends with the closing step (back to font 42, read the first byte not consumed),
// except where a read ahead meets the end of the input: then it returns at once.

#include "engine/ConvertACIP.h"
#include "engine/replay/DocumentFeed.h"

namespace acip {

using namespace glyphs;

namespace {

// A byte before the start of the input: equal to no byte.
constexpr int kMissing = -1;

}  // namespace

void CConvertACIP::ClosingStep()
{
    EnsureFont(kMainFont);
    NextChar();
}

void CConvertACIP::ConvertPunctuation()
{
    switch (currentChar) {
    case ' ': SpaceRule(); return;
    case '\r': LineBreakRule(); return;
    case '\n':
        if (LoneLineFeed())
            LineBreakRule();
        else
            ClosingStep();  // the LF of a CR LF pair, or one read past the end, writes nothing
        return;
    case ',': CommaRule(); return;
    case '-': HyphenRule(); return;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': DigitRule(); return;
    case '@': PageMarkerLoop(); return;
    case ']': ClosingBracketRule(); return;
    case '?': QuestionMarkRule(); return;
    case '(':
    case '<': SizeMark(true); return;
    case ')':
    case '>': SizeMark(false); return;
    case '_': BoldMark(); return;
    case '/': SlashRule(); return;
    case '*': FixedGlyphs(kMainFont, main::kHeadMark, 0); return;
    case '#': FixedGlyphs(kMainFont, main::kHeadMark, main::kHeadMarkContinuation); return;
    case ':': FixedGlyphs(kMainFont, main::kVisarga, 0); return;
    case '^': FixedGlyphs(kMainFont, main::kCheMgo, 0); return;
    case '`':
    case 180: FixedGlyphs(kMainFont, main::kSbrulShad, 0); return;
    case ';': FixedGlyphs(kExtensionFont, extension::kRinChenSpungsShad, 0); return;
    case '\\': FixedGlyphs(kExtensionFont, extension::kHalanta, 0); return;
    case '.': FixedGlyphs(kLatinFont, '.', 0); return;
    default: ClosingStep(); return;  // 26, "}" and the rest write nothing
    }
}

bool CConvertACIP::LoneLineFeed()
{
    // An LF of the input that does not follow a CR ends a line as a CR does: the line ends of
    // Unix files. The LF of a CR LF pair does not, nor do the LFs read past the end.
    const std::int64_t at = Offset();
    if (at >= inputStream->Size()) return false;
    if (at == 0) return true;
    const bool afterCr = inputStream->ReadBehind(at - 1) == '\r';
    inputStream->SetPosition(at + 1);
    return !afterCr;
}

void CConvertACIP::FixedGlyphs(int font, std::uint8_t first, std::uint8_t second)
{
    EnsureFont(font);
    outputStream->WriteChar(first);
    if (second != 0) outputStream->WriteChar(second);
    ClosingStep();
}

void CConvertACIP::SpaceRule()
{
    const std::int64_t s = Offset();
    if (currentFont == kLatinFont) {
        outputStream->WriteChar(' ');
        ClosingStep();
        return;
    }
    if (s == 0) {
        WriteSwitchLiteral(kLatinFont, false);
        currentFont = kLatinFont;
        outputStream->WriteChar(' ');
        ClosingStep();
        return;
    }

    // The looks back end with the move to s + 1 below.
    const std::uint8_t prev = inputStream->ReadBehind(s - 1);
    if (IsInSet(kContinuation, prev)) {
        outputStream->WriteChar(main::kSpace);
    } else {
        EnsureFont(kMainFont);
        outputStream->WriteChar(main::kTsheg);
    }

    // A syllable that ends in G (but not NG), or a vowel after G, takes an extra space before a
    // delimiter that follows the space.
    const bool vowelAfterG = IsInSet(kVowels, prev);
    if (prev == 'G' || vowelAfterG) {
        int prev2 = kMissing;
        if (s >= 2) prev2 = inputStream->ReadBehind(s - 2);
        if ((prev == 'G' && prev2 != 'N') || (vowelAfterG && prev2 == 'G')) {
            inputStream->SetPosition(s + 1);
            if (!NextChar()) return;
            if (IsInSet(kDelimiters, currentChar) && currentChar != '[')
                outputStream->WriteChar(main::kSpace);
        }
    }
    inputStream->SetPosition(s + 1);
    ClosingStep();
}

void CConvertACIP::LineBreakRule()
{
    // A CR, or an LF that ends a line alone.
    const std::uint8_t lineEnd = currentChar;
    const std::int64_t c = Offset();
    if (currentFont == kLatinFont) {
        outputStream->WriteString("\\par ");
        ClosingStep();
        return;
    }
    if (c == 0) {
        WriteSwitchLiteral(kLatinFont, false);
        currentFont = kLatinFont;
        outputStream->WriteString("\\par ");
        ClosingStep();
        return;
    }

    // The looks back end with the move to c or c + 1 below.
    const std::uint8_t prev = inputStream->ReadBehind(c - 1);
    int prev2 = kMissing;
    if (prev == 'G' && c >= 2) prev2 = inputStream->ReadBehind(c - 2);

    if (IsInSet(kContinuation, prev)) {
        outputStream->WriteString("\\par ");
    } else if (prev == 'G' && prev2 != 'N') {
        // A final G takes the syllable mark only when a letter starts the next line.
        inputStream->SetPosition(c);
        if (!NextChar() || !NextChar()) return;
        if (lineEnd == '\r' && currentChar == '\n' && !NextChar()) return;
        if (!IsInSet(kDelimiters, currentChar)) outputStream->WriteChar(main::kTsheg);
        outputStream->WriteString("\\par ");
        inputStream->StepBack(1);  // the byte reached is not consumed
        ClosingStep();
        return;
    } else {
        outputStream->WriteChar(main::kTsheg);
        outputStream->WriteString("\\par ");
    }
    inputStream->SetPosition(c + 1);
    ClosingStep();
}

void CConvertACIP::CommaRule()
{
    EnsureFont(kMainFont);
    if (Offset() >= 2) {
        inputStream->StepBack(3);
        const std::uint8_t prev2 = inputStream->ReadChar();
        const std::uint8_t prev = inputStream->ReadChar();
        inputStream->ReadChar();  // the comma again
        if (prev2 == 'N' && prev == 'G') outputStream->WriteChar(main::kTsheg);
    }
    outputStream->WriteChar(main::kShad);
    ClosingStep();
}

void CConvertACIP::HyphenRule()
{
    if (!NextChar()) return;
    if (currentChar == '-') {
        EnsureFont(kLatinFont);
        outputStream->WriteString("--");
    } else {
        if (currentFont != kMainFont) outputStream->WriteChar(main::kTsheg);
        inputStream->StepBack(1);
    }
    ClosingStep();
}

void CConvertACIP::DigitRule()
{
    EnsureFont(kLatinFont);
    // A digit of Tibetan text, written as Latin text: the outputs in Unicode write the
    // numeral it stands for.
    if (feed_ != nullptr) feed_->Numeral();
    outputStream->WriteChar(currentChar);
    if (!NextChar()) return;
    if (currentChar == ',')
        outputStream->WriteChar(')');
    else
        inputStream->StepBack(1);
    ClosingStep();
}

void CConvertACIP::PageMarkerLoop()
{
    EnsureFont(kLatinFont);
    outputStream->WriteChar('@');
    for (;;) {
        if (!NextChar()) return;
        // A space or a line end ends the marker.
        if (currentChar == ' ' || currentChar == '\r' || (currentChar == '\n' && LoneLineFeed()))
            break;
        if (currentChar == '\n') {  // read past the end of the input
            ConvertPunctuation();
            inputStream->StepBack(1);
            RestoreLatin(smallSize);
        } else {
            outputStream->WriteChar(currentChar);
        }
    }
    // The syllable mark that the space or line end writes after the marker is no spelling.
    if (feed_ != nullptr) feed_->FolioMarker();
    inputStream->StepBack(1);  // the space or line end is converted next, by its own rule
    ClosingStep();
}

void CConvertACIP::ClosingBracketRule()
{
    EnsureFont(kLatinFont);
    outputStream->WriteChar(']');
    AfterClosingBracket();
}

void CConvertACIP::AfterClosingBracket()
{
    // A space after the bracket is a plain space before a delimiter, a syllable mark otherwise;
    // after a passage written right after a syllable it is that syllable's space, which takes
    // the syllable mark before a delimiter too (KA[*KHA] at a line end, NGA[*NGE] before a
    // shad), as the space rule gives it.
    const bool afterSyllable = bracketAfterSyllable;
    bracketAfterSyllable = false;
    if (!NextChar()) return;
    if (currentChar != ' ') {
        inputStream->StepBack(1);
        ClosingStep();
        return;
    }
    if (!NextChar()) return;
    if (IsInSet(kDelimiters, currentChar) && !afterSyllable) {
        outputStream->WriteChar(' ');
    } else {
        EnsureFont(kMainFont);
        outputStream->WriteChar(main::kTsheg);
    }
    inputStream->StepBack(1);
    ClosingStep();
}

void CConvertACIP::QuestionMarkRule()
{
    EnsureFont(kLatinFont);
    outputStream->WriteChar('?');
    if (!NextChar()) return;
    if (currentChar != ']') {
        inputStream->StepBack(1);
        ClosingStep();
        return;
    }
    outputStream->WriteChar(']');
    AfterClosingBracket();
}

void CConvertACIP::SizeMark(bool small)
{
    if (currentFont == kMainFont) {
        smallSize = small;
        WriteSwitchLiteral(kMainFont, small);
    } else {
        // In Latin text the mark sets the Latin size of the text after it.
        WriteSwitchLiteral(kLatinFont, small);
        latinSmall = small;
    }
    ClosingStep();
}

void CConvertACIP::BoldMark()
{
    outputStream->WriteString(boldOn ? "\\b0 " : "\\b ");
    boldOn = !boldOn;
    ClosingStep();
}

void CConvertACIP::SlashRule()
{
    EnsureFont(kExtensionFont);
    outputStream->WriteChar(slashOpen ? extension::kAngKhangClose : extension::kAngKhangOpen);
    slashOpen = !slashOpen;
    ClosingStep();
}

void CConvertACIP::RestoreLatin(bool small)
{
    // A nested rule's closing step returned the output to font 42; the text around it is Latin.
    if (currentFont == kLatinFont) return;
    WriteSwitchLiteral(kLatinFont, small);
    currentFont = kLatinFont;
}

}  // namespace acip
