#include "stream/MyOutputStream.h"

#include <algorithm>
#include <climits>

namespace acip {

MyOutputStream::MyOutputStream(const std::string& fileName, std::uint16_t mode)
    : file_(fileName, mode), buf_(new char[kBufferSize])
{
}

MyOutputStream::MyOutputStream(MemorySink sink) : file_(sink), buf_(new char[kBufferSize]) {}

MyOutputStream::MyOutputStream(NullSink sink) : file_(sink), buf_(new char[kBufferSize]) {}

void MyOutputStream::Flush()
{
    if (pos_ == 0) return;
    if (listener_ != nullptr) listener_->Flushing(Pending());
    file_.Write(buf_.get(), static_cast<std::int32_t>(pos_));
    flushed_ += static_cast<std::int64_t>(pos_);
    pos_ = 0;
}

void MyOutputStream::WriteLong(std::string_view text)
{
    // What the buffer holds goes out first, whole, so that a block never ends inside a text
    // that fits into one: a listener that has been handed a unit's bytes another way is never
    // handed a part of them in a block.
    Flush();
    while (text.size() > kBufferSize) {
        std::memcpy(buf_.get(), text.data(), kBufferSize);
        pos_ = kBufferSize;
        text.remove_prefix(kBufferSize);
        Flush();
    }
    std::memcpy(buf_.get(), text.data(), text.size());
    pos_ = text.size();
}

void MyOutputStream::Complete()
{
    Flush();
    file_.Complete();
}

void MyOutputStream::Commit()
{
    Complete();
    file_.Commit();
}

}  // namespace acip
