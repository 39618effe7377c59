#include "stream/MyFileStream.h"

#include <algorithm>

namespace acip {

MyFileStream::MyFileStream(const std::string& fileName, std::uint16_t mode, StatusFn status,
                           int virtualTail)
    : FileStream(fileName, mode), status_(std::move(status)), virtualTail_(std::max(virtualTail, 0))
{
    atEndFlag = 0;
}

MyFileStream::MyFileStream(MemorySource source, StatusFn status, int virtualTail)
    : FileStream(source), status_(std::move(status)), virtualTail_(std::max(virtualTail, 0))
{
}

MyFileStream::MyFileStream(MemorySink sink) : FileStream(sink) {}

std::uint8_t MyFileStream::ReadPastEnd()
{
    // The file's own bytes are used up. A non-empty input goes on with its virtual LF bytes,
    // which are not counted; after them every read finds the end.
    if (tailRead_ < virtualTail_ && Size() > 0) {
        ++tailRead_;
        return '\n';
    }
    Status("Converted input file: " + std::to_string(charCount) + " characters");
    atEndFlag = 1;
    Count();
    return 0;
}

void MyFileStream::ReportProgress()
{
    progressCount = 0;
    Status("Convert input file: " + std::to_string(charCount) + " characters converted.");
}

}  // namespace acip
