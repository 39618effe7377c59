#pragma once

// The document sink of a conversion, fed as the output stream writes: each block of the
// document as it goes out, and each unit that the replay writes again from the syllable cache
// as the replayed unit it is, so that the sink may write what it made of the unit before.

#include <cstdint>
#include <span>
#include <string_view>

#include "stream/DocumentSink.h"
#include "stream/MyOutputStream.h"

namespace acip {

class DocumentFeed final : public MyOutputStream::Listener {
public:
    DocumentFeed(MyOutputStream& output, DocumentSink& sink) : output_(output), sink_(sink)
    {
        output_.SetListener(this);
    }
    ~DocumentFeed() override { output_.SetListener(nullptr); }
    DocumentFeed(const DocumentFeed&) = delete;
    DocumentFeed& operator=(const DocumentFeed&) = delete;

    void Flushing(std::string_view block) override
    {
        if (block.size() > fed_) sink_.Write(block.substr(fed_));
        fed_ = 0;
    }
    // Before a replayed unit is written: hands the sink every byte written before it.
    void CatchUp()
    {
        const std::string_view pending = output_.Pending();
        if (pending.size() > fed_) sink_.Write(pending.substr(fed_));
        fed_ = pending.size();
    }
    // The next byte written is a numeral: the sink has every byte before it, and is told.
    void Numeral()
    {
        CatchUp();
        sink_.Numeral();
    }
    // A folio marker was just written: the sink has it, and is told.
    void FolioMarker()
    {
        CatchUp();
        sink_.FolioMarker();
    }
    // The units were just written: the sink has them as units, not in a block.
    void Replayed(std::span<const ReplayedUnit> units)
    {
        sink_.RepeatedRun(units);
        fed_ = output_.Pending().size();
    }

private:
    MyOutputStream& output_;
    DocumentSink& sink_;
    std::size_t fed_ = 0;  // bytes at the start of the output's buffer that the sink has had
};

}  // namespace acip
