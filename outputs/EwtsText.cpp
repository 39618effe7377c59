// EWTS text: the document's text in the Extended Wylie Transliteration Scheme (THL), beside the
// input as INPUT.ewts.txt; Latin text is kept in brackets, as EWTS keeps text it does not
// transliterate.

#include "outputs/TranslitText.h"
#include "translit/Translit.h"

namespace acip {

extern const OutputFormat kEwtsText;
const OutputFormat kEwtsText{
    "ewts",
    "the text in EWTS (Extended Wylie), beside the input: INPUT.ewts.txt",
    GlyphTextReader::Output::Text,
    [](const std::string& input, const std::string&) { return input + ".ewts.txt"; },
    [](FileStream& out, const OutputWarningFn& warn) -> std::unique_ptr<TextWriter> {
        return std::make_unique<TranslitTextWriter<translit::UnicodeToEwts>>(out, "ewts", warn);
    },
};

}  // namespace acip
