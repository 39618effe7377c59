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
#include <climits>
#include <cstdint>
#include <cstring>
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

    // The next input byte; at the end of input, 0 with AtEnd() set.
    std::uint8_t ReadChar()
    {
        if (pos_ < readLimit_) return buf_[pos_++];
        return ReadCharSlow();
    }
    // ReadChar() when it is no more than taking the next byte of the buffer (inside the file,
    // before the end was found, no report due): then true with the byte; otherwise false, and
    // nothing is read.
    bool ReadFast(std::uint8_t& byte)
    {
        if (pos_ >= readLimit_) return false;
        byte = buf_[pos_++];
        return true;
    }

    // The bytes from the one read last up to the first whose read is no plain take from the
    // buffer (see ReadFast), for a reader that looks at them at once: a pointer to the byte read
    // last, and how many there are; 0 when there are none.
    std::size_t Window(const std::uint8_t*& bytes) const
    {
        if (pos_ == 0 || pos_ > readLimit_) return 0;
        bytes = buf_ + pos_ - 1;
        return readLimit_ - pos_ + 1;
    }
    // Moves forward over n bytes of the window, as n reads by ReadFast would.
    void Skip(std::size_t n) { pos_ += n; }
    // The n bytes of the file from position, when they are in the buffer; otherwise null.
    const std::uint8_t* BufferAt(std::int64_t position, std::size_t n) const
    {
        if (position < bufOffset_ ||
            position + static_cast<std::int64_t>(n) > bufOffset_ + static_cast<std::int64_t>(len_))
            return nullptr;
        return buf_ + (position - bufOffset_);
    }

    // Also gives every status report to progress, as numbers.
    void SetProgress(ProgressFn progress) { progress_ = std::move(progress); }

    // What a stretch of reading looked at, for a reader that wants to know: while a log is open,
    // every read goes the slow way and is noted. The lowest and highest offsets read, how often
    // the highest was read, and whether a read went past the file's own bytes.
    struct ReadLog {
        std::int64_t lowest = INT64_MAX;
        std::int64_t highest = -1;
        int readsOfHighest = 0;
        bool pastEnd = false;
    };
    void OpenLog()
    {
        log_ = ReadLog{};
        logging_ = true;
        UpdateLimit();
    }
    ReadLog CloseLog()
    {
        logging_ = false;
        UpdateLimit();
        return log_;
    }

    bool AtEnd() const { return atEndFlag != 0; }
    std::int64_t GetPosition() const { return Position() + tailRead_; }
    // Inline: the converter moves back a byte or two after nearly every syllable and delimiter.
    void SetPosition(std::int64_t newPosition)
    {
        // A position past the file's end stands in the virtual tail and counts as the end.
        const std::int64_t end = Size();
        tailRead_ = newPosition > end
                        ? static_cast<int>(std::min<std::int64_t>(newPosition - end, virtualTail_))
                        : 0;
        pastEnd_ = 0;
        Seek(std::min(newPosition, end), SeekOrigin::Begin);
        UpdateLimit();
    }
    void StepBack(std::int64_t n) { SetPosition(GetPosition() - n); }
    // StepBack(1), then ReadChar(): the byte read last, once more. Inside the file and with the
    // byte in the buffer, the pair leaves the position and the counts as they were and reports
    // nothing, so the byte is taken from the buffer without moving; the driver does this after
    // every handler.
    std::uint8_t RereadLast()
    {
        if (pos_ > 0 && pos_ <= readLimit_) return buf_[pos_ - 1];
        StepBack(1);
        return ReadChar();
    }
    // The next byte, for a reader that reads it and moves back to read the byte before it once
    // more (ReadChar(), SetPosition(GetPosition() - 2), ReadChar()). When both bytes are in the
    // buffer and neither read would report, the three leave the position and the counts as they
    // were, and the byte is given without moving; otherwise -1, and the reader has to do them.
    int LookAhead() const { return pos_ > 0 && pos_ < readLimit_ ? buf_[pos_] : -1; }
    // SetPosition(position), then ReadChar(), for a position before the current one, by a reader
    // whose next move is a SetPosition of its own, which sets the position and the counts again
    // as if the pair had not been done. When the byte is in the buffer the pair reports nothing,
    // and the byte is taken without moving.
    std::uint8_t ReadBehind(std::int64_t position)
    {
        if (pos_ <= readLimit_ && position >= bufOffset_ && position < Position())
            return buf_[static_cast<std::size_t>(position - bufOffset_)];
        SetPosition(position);
        return ReadChar();
    }

    // Reads counted: one for every ReadChar, also one that finds no byte; moving the position
    // sets it to the new position. While every read delivers a byte it is the read position.
    std::int64_t CharCount() const { return Position() + pastEnd_; }
    // Reads since the last progress report, moves of the position included.
    std::int64_t ProgressCount() const { return CharCount() - reported_; }

    // Control text: written as it is; lastChar stays.
    void WriteString(std::string_view text)
    {
        Write(text.data(), static_cast<std::int32_t>(text.size()));
    }
    // WriteString of the first length bytes of block, which holds kBlock bytes: one copy of a
    // fixed size when the buffer has room for all of them.
    template <std::size_t kBlock>
    void WriteBlock(const char* block, std::size_t length)
    {
        if (IsWriting() && kBufferSize - pos_ >= kBlock) {
            std::memcpy(own_.get() + pos_, block, kBlock);
            pos_ += length;
            return;
        }
        WriteString(std::string_view(block, length));
    }
    // Text: each byte escaped where RTF needs it; lastChar := the last byte. An empty text
    // writes nothing and leaves lastChar.
    void WriteText(std::string_view text)
    {
        if (text.empty()) return;
        for (const char c : text) PutTextByte(static_cast<std::uint8_t>(c));
        lastChar = static_cast<std::uint8_t>(text.back());
    }
    // The bytes written since the stream held written bytes in all, when they are still in
    // its buffer; false when some have gone to the file already.
    bool WrittenSince(std::int64_t written, std::string_view& bytes) const
    {
        if (written < bufOffset_) return false;
        const auto from = static_cast<std::size_t>(written - bufOffset_);
        bytes = std::string_view(reinterpret_cast<const char*>(own_.get()) + from, pos_ - from);
        return true;
    }
    // One text byte; lastChar := the byte. A zero byte writes nothing.
    void WriteChar(std::uint8_t byte)
    {
        lastChar = byte;
        if (byte != 0) PutTextByte(byte);
    }

    // The last text byte written.
    std::uint8_t lastChar = 0;

private:
    // The counts follow from the position: a read of a byte in the file counts one and moves
    // one, and a move sets the count to the new position, so CharCount() is the position plus
    // the reads that found the end since the last move. Progress is reported when a read brings
    // the count to 2000 past the last report, which only a read of the byte at reported_ + 1999
    // can do: reads before it need no counting at all.
    void UpdateLimit()
    {
        // The reads that ReadChar may take straight from the buffer: up to the byte whose read
        // reports, none past the file's end or once the end was found.
        const std::int64_t report = reported_ + kProgressInterval - 1 - bufOffset_;
        readLimit_ = tailRead_ != 0 || atEndFlag != 0 || logging_ || report <= 0
                         ? 0
                         : std::min(len_, static_cast<std::size_t>(report));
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
    std::uint8_t ReadCharSlow();
    std::uint8_t ReadPastEnd();
    void Note(std::int64_t offset);  // a read of offset, for the log
    void Counted();
    void Status(const std::string& text) const
    {
        if (status_) status_(text);
        if (progress_) progress_(CharCount(), Size() == INT64_MAX ? -1 : Size());
    }

    StatusFn status_;
    ProgressFn progress_;
    int virtualTail_ = 0;
    int tailRead_ = 0;           // virtual bytes read past the file's end
    std::uint8_t atEndFlag = 0;  // a read has found the end; stays set
    std::int64_t pastEnd_ = 0;   // reads that found the end since the last move
    std::int64_t reported_ = 0;  // CharCount() at the last progress report
    std::size_t readLimit_ = 0;  // ReadChar takes bytes before this index of buf_ directly
    bool logging_ = false;
    ReadLog log_;
};

}  // namespace acip
