// The Unicode text: the document's text as UTF-8 Unicode Tibetan, one line for each paragraph
// mark, beside the input as INPUT.txt.

#include "outputs/OutputFormat.h"

namespace acip {

namespace {

class UnicodeTextWriter final : public TextWriter {
public:
    explicit UnicodeTextWriter(FileStream& out) : out_(out) {}
    void Write(std::string_view text) override
    {
        out_.Write(text.data(), static_cast<std::int32_t>(text.size()));
    }

private:
    FileStream& out_;
};

}  // namespace

extern const OutputFormat kUnicodeText;
const OutputFormat kUnicodeText{
    "unicode",
    "the text in Unicode (UTF-8), beside the input: INPUT.txt",
    GlyphTextReader::Output::Text,
    [](const std::string& input, const std::string&) { return input + ".txt"; },
    [](FileStream& out, const OutputWarningFn&) -> std::unique_ptr<TextWriter> {
        return std::make_unique<UnicodeTextWriter>(out);
    },
};

}  // namespace acip
