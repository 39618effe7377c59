#pragma once

// The writer of a text format made by a transliteration of the document's Unicode text
// (translit/): each piece of text goes through the converter, and what it writes to the file;
// what it can't spell is told as a warning of the format.

#include <string>
#include <string_view>

#include "outputs/OutputFormat.h"

namespace acip {

template <typename Converter>
class TranslitTextWriter final : public TextWriter {
public:
    TranslitTextWriter(FileStream& out, std::string_view format, const OutputWarningFn& warn)
        : out_(out), converter_([format, warn](std::uint64_t, std::string_view what) {
              if (warn) warn(format, what);
          })
    {
    }
    void Write(std::string_view text) override
    {
        converter_.Feed(text, written_);
        Flush();
    }
    void Finish() override
    {
        converter_.Finish(written_);
        Flush();
    }

private:
    void Flush()
    {
        out_.Write(written_.data(), static_cast<std::int32_t>(written_.size()));
        written_.clear();
    }

    FileStream& out_;
    Converter converter_;
    std::string written_;
};

}  // namespace acip
