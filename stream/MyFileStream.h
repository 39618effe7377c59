#pragma once

// Counting file stream of a conversion.
//
// Reading: byte-wise with free movement of the position, a sticky end-of-input flag, and a count
// of bytes read that reports progress through a status callback every 2000 bytes and at the end.
// An input may be read as if a few LF bytes followed it (virtualTail); those bytes are not
// counted, so the counts and status texts speak of the file's own bytes only.
//
// Writing: bytes, texts and RTF control strings, remembering the last text byte as lastChar.
// Text bytes that RTF reserves ("\", "{", "}") are escaped; control strings go out unchanged.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/FileStream.h"

namespace acip {

// Receives the status texts: "Convert input file: N characters converted." and
// "Converted input file: N characters".
using StatusFn = std::function<void(const std::string&)>;
// Receives the same reports as numbers: the bytes read and the input's size, -1 while it has
// none (a pipe has one once its end is found).
using ProgressFn = std::function<void(std::int64_t done, std::int64_t size)>;

class MyFileStream : public FileStream {
public:
    static constexpr std::int64_t kProgressInterval = 2000;

    MyFileStream(const std::string& fileName, std::uint16_t mode, StatusFn status = {},
                 int virtualTail = 0);
    // The same streams without a file: reading bytes held in memory, or writing into a string.
    explicit MyFileStream(MemorySource source, StatusFn status = {}, int virtualTail = 0);
    explicit MyFileStream(MemorySink sink);

    // The next input byte; at the end of input, 0 with atEndFlag set.
    std::uint8_t ReadChar()
    {
        if (tailRead_ == 0) {
            const int byte = ReadByte();
            if (byte >= 0) {
                Count();
                return static_cast<std::uint8_t>(byte);
            }
        }
        return ReadPastEnd();
    }

    // Also gives every status report to progress, as numbers.
    void SetProgress(ProgressFn progress) { progress_ = std::move(progress); }

    bool AtEnd() const { return atEndFlag != 0; }
    std::int64_t GetPosition() const { return Position() + tailRead_; }
    // Inline: the converter moves back a byte or two after nearly every syllable and delimiter.
    void SetPosition(std::int64_t newPosition)
    {
        // A position past the file's end stands in the virtual tail and counts as the end.
        const std::int64_t end = Size();
        const std::int64_t inFile = std::min(newPosition, end);
        tailRead_ = newPosition > end
                        ? static_cast<int>(std::min<std::int64_t>(newPosition - end, virtualTail_))
                        : 0;
        progressCount += static_cast<std::int32_t>(inFile - charCount);
        charCount = inFile;
        Seek(inFile, SeekOrigin::Begin);
    }
    void StepBack(std::int64_t n) { SetPosition(GetPosition() - n); }
    // StepBack(1), then ReadChar(): the byte read last, once more. Inside the file and with no
    // report due, the pair leaves the position and both counters as they were, so the byte is
    // taken from the buffer without moving; the driver does this after every handler.
    std::uint8_t RereadLast()
    {
        if (tailRead_ == 0 && charCount == Position() && progressCount != kProgressInterval) {
            const int byte = PeekBack();
            if (byte >= 0) return static_cast<std::uint8_t>(byte);
        }
        StepBack(1);
        return ReadChar();
    }
    // The next byte, for a reader that reads it and moves back to read the byte before it once
    // more (ReadChar(), SetPosition(GetPosition() - 2), ReadChar()). When the byte is in the
    // buffer and none of those reads would report progress, the three leave the position and
    // both counters as they were, and the byte is given without moving; otherwise -1, and the
    // reader has to do them.
    int LookAhead() const
    {
        if (tailRead_ != 0 || charCount != Position() || progressCount + 1 == kProgressInterval ||
            progressCount == kProgressInterval)
            return -1;
        return PeekNext();
    }
    // SetPosition(position), then ReadChar(), for a position before the current one, by a reader
    // whose next move is a SetPosition of its own. That SetPosition sets the position and the
    // counters again as if the pair had not been done, so when the byte is in the buffer and the
    // pair would not report progress, the byte is taken without moving.
    std::uint8_t ReadBehind(std::int64_t position)
    {
        if (tailRead_ == 0 && charCount == Position() &&
            progressCount + (position - charCount) + 1 != kProgressInterval) {
            const int byte = PeekAt(position);
            if (byte >= 0) return static_cast<std::uint8_t>(byte);
        }
        SetPosition(position);
        return ReadChar();
    }

    // Control text: written as it is; lastChar stays.
    void WriteString(std::string_view text)
    {
        Write(text.data(), static_cast<std::int32_t>(text.size()));
    }
    // Text: each byte escaped where RTF needs it; lastChar := the last byte. An empty text
    // writes nothing and leaves lastChar.
    void WriteText(std::string_view text)
    {
        if (text.empty()) return;
        for (const char c : text) PutTextByte(static_cast<std::uint8_t>(c));
        lastChar = static_cast<std::uint8_t>(text.back());
    }
    // One text byte; lastChar := the byte. A zero byte writes nothing.
    void WriteChar(std::uint8_t byte)
    {
        lastChar = byte;
        if (byte != 0) PutTextByte(byte);
    }

    // Stream state, as readers of the stream may inspect it.
    std::uint8_t atEndFlag = 0;
    std::int64_t charCount = 0;
    // Stays near 0 to 2000: readers step back a few bytes at most. Its own width also keeps
    // the compiler from fusing the two counters into one 16-byte add, which stalls on every read
    // after SetPosition has stored them one at a time.
    std::int32_t progressCount = 0;
    std::uint8_t lastChar = 0;

private:
    void Count()
    {
        ++charCount;
        if (++progressCount == kProgressInterval) ReportProgress();
    }
    void PutTextByte(std::uint8_t byte)
    {
        if (byte == '\\' || byte == '{' || byte == '}') {
            const char escaped[2] = {'\\', static_cast<char>(byte)};
            Write(escaped, 2);
        } else {
            Write(&byte, 1);
        }
    }
    std::uint8_t ReadPastEnd();
    void ReportProgress();
    void Status(const std::string& text) const
    {
        if (status_) status_(text);
        if (progress_) progress_(charCount, Size() == INT64_MAX ? -1 : Size());
    }

    StatusFn status_;
    ProgressFn progress_;
    int virtualTail_ = 0;
    int tailRead_ = 0;  // virtual bytes read past the file's end
};

}  // namespace acip
