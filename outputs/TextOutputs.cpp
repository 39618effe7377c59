#include "outputs/TextOutputs.h"

#include <algorithm>

#include "outputs/ReaderFastPath.h"

namespace acip {

namespace {

bool AnyStyled(const std::vector<TextOutputs::Writer>& writers)
{
    return std::any_of(writers.begin(), writers.end(), [](const TextOutputs::Writer& w) {
        return w.reads == GlyphTextReader::Output::Styled;
    });
}

}  // namespace

TextOutputs::TextOutputs(std::vector<Writer> writers, const GlyphEncoding& encoding, bool useMemos,
                         GlyphTextReader::Memory* memory)
    : writers_(std::move(writers)),
      styled_(AnyStyled(writers_)),
      reader_(encoding, styled_ ? GlyphTextReader::Output::Styled : GlyphTextReader::Output::Text,
              memory)
{
    reader_.UseMemos(useMemos);
}

void TextOutputs::Write(std::string_view document)
{
    reader_.Feed(document, read_);
    if (read_.size() >= kWriteAt) Dispatch();
}

void TextOutputs::Repeated(const ReplayedUnit& unit)
{
    RepeatedRun(std::span(&unit, 1));
}

void TextOutputs::RepeatedRun(std::span<const ReplayedUnit> units)
{
    // Nearly every unit is written from the reader's memo, whole runs with no call made; the
    // rest are read by its rules.
    while (!units.empty()) {
        units = units.subspan(reader_.RepeatFiled(units, read_));
        if (!units.empty()) {
            reader_.ReadUnit(units.front(), read_);
            units = units.subspan(1);
        }
        if (read_.size() >= kWriteAt) Dispatch();
    }
}

void TextOutputs::Finish()
{
    reader_.Finish(read_);
    Dispatch();
    for (Writer& w : writers_) w.writer->Finish();
}

void TextOutputs::Dispatch()
{
    bool plainMade = !styled_;
    for (Writer& w : writers_) {
        if (w.reads == GlyphTextReader::Output::Styled) {
            w.writer->Write(read_);
            continue;
        }
        if (!plainMade) {
            GlyphTextReader::TextOf(read_, text_);
            plainMade = true;
        }
        w.writer->Write(styled_ ? std::string_view(text_) : std::string_view(read_));
    }
    read_.clear();
    text_.clear();
}

}  // namespace acip
