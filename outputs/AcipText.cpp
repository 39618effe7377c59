// ACIP text: the document's text spelled in ACIP again, so that the converter reads it back to
// the same Unicode, beside the input as INPUT.acip.txt; Latin text is kept in braces. Of ACIP
// input it is the text in one spelling: native stacks run together, the others joined by "+".

#include "outputs/TranslitText.h"
#include "translit/Translit.h"

namespace acip {

extern const OutputFormat kAcipText;
const OutputFormat kAcipText{
    "acip",
    "the text spelled in ACIP, which converts back to the same Unicode, beside the input: "
    "INPUT.acip.txt",
    GlyphTextReader::Output::Text,
    [](const std::string& input, const std::string&) { return input + ".acip.txt"; },
    [](FileStream& out, const OutputWarningFn& warn) -> std::unique_ptr<TextWriter> {
        return std::make_unique<TranslitTextWriter<translit::UnicodeToAcip>>(out, "acip", warn);
    },
};

}  // namespace acip
