#include "stream/MyFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace acip {

MyFileStream::MyFileStream(const std::string& fileName, std::uint16_t mode, StatusFn status,
                           int virtualTail)
    : file_(std::make_unique<FileStream>(fileName, mode)),
      own_(new std::uint8_t[kBufferSize]),
      buf_(own_.get()),
      status_(std::move(status)),
      virtualTail_(std::max(virtualTail, 0))
{
    UpdateLimit();
}

MyFileStream::MyFileStream(MemorySource source, StatusFn status, int virtualTail)
    : buf_(reinterpret_cast<const std::uint8_t*>(source.bytes.data())),
      len_(source.bytes.size()),
      memorySize_(static_cast<std::int64_t>(source.bytes.size())),
      status_(std::move(status)),
      virtualTail_(std::max(virtualTail, 0))
{
    // The whole input is the buffer: reads and moves inside it never refill.
    UpdateLimit();
}

bool MyFileStream::Refill()
{
    if (!file_) return false;  // memory: every byte is in the buffer already
    // What a move back may need before the position, and the bytes after it, stay.
    const std::size_t from = pos_ - std::min(pos_, kKeepBack);
    std::memmove(own_.get(), own_.get() + from, len_ - from);
    bufOffset_ += static_cast<std::int64_t>(from);
    len_ -= from;
    pos_ -= from;
    const std::int32_t n =
        file_->Read(own_.get() + len_, static_cast<std::int32_t>(kBufferSize - len_));
    // Bytes read again after a move back have been given already.
    const std::int64_t end = bufOffset_ + static_cast<std::int64_t>(len_) + n;
    if (inputRead_ && end > readIn_) {
        const std::int64_t at = std::max(readIn_, end - n);
        inputRead_(std::string_view(reinterpret_cast<const char*>(own_.get()) + (at - bufOffset_),
                                    static_cast<std::size_t>(end - at)));
        readIn_ = end;
    }
    len_ += static_cast<std::size_t>(n);
    fileRead_ = n == 0;
    UpdateLimit();
    return n > 0;
}

void MyFileStream::SetInputRead(InputReadFn read)
{
    inputRead_ = std::move(read);
    if (!inputRead_) return;
    // Bytes held in memory are all there at once; a file's come with each refill.
    if (!file_ && readIn_ == 0) {
        inputRead_(std::string_view(reinterpret_cast<const char*>(buf_), len_));
        readIn_ = static_cast<std::int64_t>(len_);
    }
}

void MyFileStream::ReportUpTo(std::int64_t after)
{
    for (std::int64_t at = reported_ + kProgressInterval; at <= after; at += kProgressInterval) {
        pos_ = static_cast<std::size_t>(at - bufOffset_);
        reported_ = at;
        Report("Convert input file: ", " characters converted.");
    }
}

void MyFileStream::SeekSlow(std::int64_t target)
{
    if (!file_ || target < 0) {
        throw FileError("cannot seek in '" + (file_ ? file_->FileName() : std::string("memory")) +
                            "': " + std::strerror(EINVAL),
                        file_ ? file_->FileName() : std::string(), EINVAL);
    }
    file_->Seek(target, SeekOrigin::Begin);
    bufOffset_ = target;
    len_ = pos_ = 0;
    fileRead_ = false;
}

std::uint8_t MyFileStream::ReadCharSlow()
{
    if (tailRead_ == 0 && (pos_ < len_ || Refill())) {
        const std::uint8_t byte = buf_[pos_++];
        if (logging_) Note(Position() - 1);
        Counted();
        return byte;
    }
    return ReadPastEnd();
}

void MyFileStream::Note(std::int64_t offset)
{
    log_.lowest = std::min(log_.lowest, offset);
    if (offset > log_.highest) {
        log_.highest = offset;
        log_.readsOfHighest = 0;
    }
    if (offset == log_.highest) ++log_.readsOfHighest;
}

std::uint8_t MyFileStream::ReadPastEnd()
{
    log_.pastEnd = true;
    // The file's own bytes are used up. A non-empty input goes on with its virtual LF bytes,
    // which are not counted; after them every read finds the end.
    if (tailRead_ < virtualTail_ && Size() > 0) {
        ++tailRead_;
        UpdateLimit();
        return '\n';
    }
    Report("Converted input file: ", " characters");
    atEndFlag = 1;
    ++pastEnd_;
    Counted();
    return 0;
}

void MyFileStream::Counted()
{
    if (ProgressCount() == kProgressInterval) {
        reported_ = CharCount();
        Report("Convert input file: ", " characters converted.");
    }
    UpdateLimit();
}

}  // namespace acip
