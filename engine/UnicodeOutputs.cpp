#include "engine/UnicodeOutputs.h"

#include <memory>
#include <optional>

namespace acip {

UnicodeOutputs::UnicodeOutputs(FileStream* text, FileStream* rtf, const GlyphEncoding& encoding)
    : reader_(encoding, rtf != nullptr ? GlyphTextReader::Output::Styled
                                       : GlyphTextReader::Output::Text),
      textStream_(text),
      rtfStream_(rtf)
{
}

void UnicodeOutputs::Feed(std::string_view document)
{
    reader_.Feed(document, read_);
    if (read_.size() >= kWriteAt) Write();
}

void UnicodeOutputs::Finish()
{
    reader_.Finish(read_);
    Write();
    if (rtfStream_ != nullptr) rtfWriter_.End(*rtfStream_);
}

void UnicodeOutputs::Write()
{
    if (rtfStream_ != nullptr) rtfWriter_.Write(read_, *rtfStream_);
    if (textStream_ != nullptr) {
        std::string_view text = read_;
        if (rtfStream_ != nullptr) {  // styled
            GlyphTextReader::TextOf(read_, text_);
            text = text_;
        }
        textStream_->Write(text.data(), static_cast<std::int32_t>(text.size()));
    }
    read_.clear();
    text_.clear();
}

void WriteUnicodeOutputs(const std::string& rtfPath, const std::string& textPath,
                         const std::string& unicodeRtfPath, const GlyphEncoding& encoding)
{
    FileStream input(rtfPath, fmOpenRead | fmShareDenyNone);
    OutputGuard guard(rtfPath);
    if (!textPath.empty()) guard.Add(textPath);
    if (!unicodeRtfPath.empty()) guard.Add(unicodeRtfPath);
    std::optional<FileStream> text, rtf;
    if (!textPath.empty()) text.emplace(textPath, fmCreate);
    if (!unicodeRtfPath.empty()) rtf.emplace(unicodeRtfPath, fmCreate);
    UnicodeOutputs outputs(text ? &*text : nullptr, rtf ? &*rtf : nullptr, encoding);
    std::unique_ptr<char[]> chunk(new char[64 * 1024]);
    for (std::int32_t n; (n = input.Read(chunk.get(), 64 * 1024)) > 0;)
        outputs.Feed(std::string_view(chunk.get(), static_cast<std::size_t>(n)));
    outputs.Finish();
    if (text) text->Commit();
    if (rtf) rtf->Commit();
}

void WriteUnicodeFile(const std::string& rtfPath, const std::string& textPath,
                      const GlyphEncoding& encoding)
{
    WriteUnicodeOutputs(rtfPath, textPath, {}, encoding);
}

void WriteUnicodeRtfFile(const std::string& rtfPath, const std::string& unicodeRtfPath,
                         const GlyphEncoding& encoding)
{
    WriteUnicodeOutputs(rtfPath, {}, unicodeRtfPath, encoding);
}

}  // namespace acip
