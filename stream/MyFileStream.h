#pragma once

// The counting file stream of a conversion's input: byte-wise reading with free movement of the
// position, a sticky end-of-input flag, and a count of bytes read that reports progress through
// a status callback every 2000 bytes and at the end. An input may be read as if a few LF bytes
// followed it (virtualTail); those bytes are not counted, so the counts and status texts speak
// of the file's own bytes only.
//
// It reads a file through a buffer of its own that keeps the bytes just read, so that the
// converter's byte-wise reads and short backward moves cost no system call; an input held in
// memory is read in place. Its writing twin is MyOutputStream.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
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
// Receives the input's bytes as they are read in: each byte once and in order, a file's a
// buffer at a time, bytes held in memory all at once.
using InputReadFn = std::function<void(std::string_view bytes)>;

class MyFileStream {
public:
    static constexpr std::int64_t kProgressInterval = 2000;

    // mode: fmOpenRead | fmShareDenyNone, as the file stream takes it. Raises FileError when
    // the file can't be opened.
    MyFileStream(const std::string& fileName, std::uint16_t mode, StatusFn status = {},
                 int virtualTail = 0);
    // The same stream over bytes held in memory, which the caller keeps unchanged meanwhile.
    explicit MyFileStream(MemorySource source, StatusFn status = {}, int virtualTail = 0);

    MyFileStream(const MyFileStream&) = delete;
    MyFileStream& operator=(const MyFileStream&) = delete;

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

    // The bytes from the one read last to the end of those of the file in the buffer, for a
    // reader that looks at them at once and then moves over some with Skip: a pointer to the
    // byte read last, and how many there are; 0 when reading them would be more than taking
    // them from the buffer and counting them (no byte read yet, the end found, a log open, the
    // virtual tail). When fewer than want are left and the file has more, the buffer is
    // refilled first, keeping what a refill keeps before the position.
    std::size_t Window(const std::uint8_t*& bytes, std::size_t want)
    {
        if (pos_ == 0 || pos_ > len_ || tailRead_ != 0 || atEndFlag != 0 || logging_) return 0;
        if (len_ - pos_ + 1 < want && !fileRead_) Refill();
        bytes = buf_ + pos_ - 1;
        return len_ - pos_ + 1;
    }
    // Moves forward over n bytes of the window, as n reads would, with the progress reports
    // that they would make.
    void Skip(std::size_t n)
    {
        const std::int64_t before = CharCount();
        const std::int64_t after = before + static_cast<std::int64_t>(n);
        if (reported_ + kProgressInterval > before && reported_ + kProgressInterval <= after)
            ReportUpTo(after);
        pos_ = static_cast<std::size_t>(after - bufOffset_);
        UpdateLimit();
    }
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
    // Gives the bytes read in from now on to read (before the first read: all of them).
    void SetInputRead(InputReadFn read);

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
        Seek(std::min(newPosition, end));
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

    // The input's size: a file's as it was when opened; INT64_MAX for a pipe until its end is
    // found. A file whose size changes while it is read raises FileError when that shows.
    std::int64_t Size() const { return file_ ? file_->Size() : memorySize_; }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    // Bytes kept from the previous buffer on a refill, so that short backward moves stay cheap.
    static constexpr std::size_t kKeepBack = 64;

    // The read position in the file, without a system call.
    std::int64_t Position() const { return bufOffset_ + static_cast<std::int64_t>(pos_); }
    void Seek(std::int64_t target)
    {
        // The converter's short moves stay inside the buffer: inline, no system call.
        if (target >= bufOffset_ && target - bufOffset_ <= static_cast<std::int64_t>(len_)) {
            pos_ = static_cast<std::size_t>(target - bufOffset_);
            return;
        }
        SeekSlow(target);
    }
    void SeekSlow(std::int64_t target);
    // Reads the next bytes of the file into the buffer, keeping kKeepBack bytes before the
    // position and those after it; false at the end of the file.
    bool Refill();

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
    std::uint8_t ReadCharSlow();
    // The reports of the reads up to the count after, one after the other, as Skip makes them.
    void ReportUpTo(std::int64_t after);
    std::uint8_t ReadPastEnd();
    void Note(std::int64_t offset);  // a read of offset, for the log
    void Counted();
    // The report of reading the count so far: the text made only for a status hook.
    void Report(const char* before, const char* after) const
    {
        if (status_) status_(before + std::to_string(CharCount()) + after);
        if (progress_) progress_(CharCount(), Size() == INT64_MAX ? -1 : Size());
    }

    std::unique_ptr<FileStream> file_;     // null: the input is held in memory
    bool fileRead_ = false;                // a refill found the end of the file
    std::unique_ptr<std::uint8_t[]> own_;  // the buffer of a file
    const std::uint8_t* buf_ = nullptr;    // the bytes that reads see: own_, or the memory read
    std::size_t pos_ = 0;                  // the read index in buf_
    std::size_t len_ = 0;                  // valid bytes in buf_
    std::int64_t bufOffset_ = 0;           // input offset of buf_[0]
    std::int64_t memorySize_ = 0;

    StatusFn status_;
    ProgressFn progress_;
    InputReadFn inputRead_;
    std::int64_t readIn_ = 0;  // bytes of the file given to inputRead_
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
