#include "stream/MyFileStream.h"

#include <algorithm>

namespace acip {

MyFileStream::MyFileStream(const std::string& fileName, std::uint16_t mode, StatusFn status,
                           int virtualTail)
    : FileStream(fileName, mode), status_(std::move(status)), virtualTail_(std::max(virtualTail, 0))
{
    UpdateLimit();
}

MyFileStream::MyFileStream(MemorySource source, StatusFn status, int virtualTail)
    : FileStream(source), status_(std::move(status)), virtualTail_(std::max(virtualTail, 0))
{
    UpdateLimit();
}

MyFileStream::MyFileStream(MemorySink sink) : FileStream(sink) {}

std::uint8_t MyFileStream::ReadCharSlow()
{
    if (tailRead_ == 0) {
        const int byte = ReadByte();  // refills the buffer when it is used up
        if (byte >= 0) {
            if (logging_) Note(Position() - 1);
            Counted();
            return static_cast<std::uint8_t>(byte);
        }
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
    Status("Converted input file: " + std::to_string(CharCount()) + " characters");
    atEndFlag = 1;
    ++pastEnd_;
    Counted();
    return 0;
}

void MyFileStream::Counted()
{
    if (ProgressCount() == kProgressInterval) {
        reported_ = CharCount();
        Status("Convert input file: " + std::to_string(CharCount()) + " characters converted.");
    }
    UpdateLimit();
}

}  // namespace acip
