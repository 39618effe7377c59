#pragma once

// The sink of a set of output formats: it reads the glyph document once, through the glyph text
// reader (GlyphTextReader), and hands the text to the writer of each format, styled to those
// that want the styles and plain to the others. For the registry (Registry.cpp).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/GlyphTextReader.h"
#include "outputs/OutputFormat.h"
#include "stream/DocumentSink.h"

namespace acip {

class TextOutputs final : public DocumentSink {
public:
    struct Writer {
        std::unique_ptr<TextWriter> writer;
        GlyphTextReader::Output reads;
    };
    // memory: the reader's, kept from one conversion to the next (null: its own).
    TextOutputs(std::vector<Writer> writers, const GlyphEncoding& encoding, bool useMemos,
                GlyphTextReader::Memory* memory = nullptr);

    void Write(std::string_view document) override;
    void Repeated(const ReplayedUnit& unit) override;
    void RepeatedRun(std::span<const ReplayedUnit> units) override;
    void Numeral() override { reader_.Numeral(); }
    void FolioMarker() override { reader_.FolioMarker(); }
    void Finish() override;

private:
    static constexpr std::size_t kWriteAt = 64 * 1024;  // bytes read that are written in one go

    void Dispatch();  // the text read so far, to every writer

    std::vector<Writer> writers_;
    bool styled_;  // the reader gives styled text: some writer wants it
    GlyphTextReader reader_;
    std::string read_;  // the reader's text
    std::string text_;  // the plain text of styled text
};

}  // namespace acip
