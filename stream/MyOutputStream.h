#pragma once

// The writing stream of a conversion: the glyph document, written as glyph bytes, glyph texts
// and RTF control strings, remembering the last glyph byte written as lastChar, which the vowel
// rules read. Text bytes that RTF reserves ("\", "{", "}") are escaped; control strings go out
// unchanged.
//
// It writes through a buffer of its own into a file stream (a temporary file beside the target,
// put in place by Commit) or a string. A listener is handed each block of bytes before it goes
// out, for a reader that makes something of the document while it is written.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileStream.h"

namespace acip {

class MyOutputStream {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    // Receives every block of the document before it goes to the file, in order.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void Flushing(std::string_view block) = 0;
    };

    // mode: fmCreate. Raises FileError when the file can't be made.
    MyOutputStream(const std::string& fileName, std::uint16_t mode);
    // The same stream writing into a string, which holds every byte after Commit().
    explicit MyOutputStream(MemorySink sink);
    // The same stream writing nowhere: its listener alone gets the document.
    explicit MyOutputStream(NullSink sink);

    MyOutputStream(const MyOutputStream&) = delete;
    MyOutputStream& operator=(const MyOutputStream&) = delete;

    // Control text: written as it is; lastChar stays.
    void WriteString(std::string_view text)
    {
        if (text.size() <= kBufferSize - pos_) {
            std::memcpy(buf_.get() + pos_, text.data(), text.size());
            pos_ += text.size();
            return;
        }
        WriteLong(text);
    }
    // WriteString of the first length bytes of block, which holds kBlock bytes: one copy of a
    // fixed size when the buffer has room for all of them.
    template <std::size_t kBlock>
    void WriteBlock(const char* block, std::size_t length)
    {
        if (kBufferSize - pos_ >= kBlock) {
            std::memcpy(buf_.get() + pos_, block, kBlock);
            pos_ += length;
            return;
        }
        WriteString(std::string_view(block, length));
    }
    // Room for count bytes of control text (no more than the buffer holds), written at the
    // pointer given and ended by Advance(past them): for a writer of many short blocks.
    char* Room(std::size_t count)
    {
        if (kBufferSize - pos_ < count) Flush();
        return buf_.get() + pos_;
    }
    void Advance(const char* end) { pos_ = static_cast<std::size_t>(end - buf_.get()); }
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

    // Bytes written so far.
    std::int64_t Position() const { return flushed_ + static_cast<std::int64_t>(pos_); }
    // The bytes written since the stream held written bytes in all, when they are still in
    // its buffer; false when some have gone out already.
    bool WrittenSince(std::int64_t written, std::string_view& bytes) const
    {
        if (written < flushed_) return false;
        const auto from = static_cast<std::size_t>(written - flushed_);
        bytes = std::string_view(buf_.get() + from, pos_ - from);
        return true;
    }
    // The bytes written since the last block went out.
    std::string_view Pending() const { return {buf_.get(), pos_}; }

    void SetListener(Listener* listener) { listener_ = listener; }
    // Hands what is buffered to the listener and to the file.
    void Flush();
    // Flush(), and the file made complete (see FileStream::Complete); Commit() then puts it in
    // place.
    void Complete();
    void Commit();

    const std::string& FileName() const { return file_.FileName(); }

    // The last text byte written.
    std::uint8_t lastChar = 0;

private:
    void PutTextByte(std::uint8_t byte)
    {
        if (byte == '\\' || byte == '{' || byte == '}') {
            const char escaped[2] = {'\\', static_cast<char>(byte)};
            WriteString(std::string_view(escaped, 2));
        } else if (pos_ < kBufferSize) {
            buf_[pos_++] = static_cast<char>(byte);
        } else {
            const char c = static_cast<char>(byte);
            WriteLong(std::string_view(&c, 1));
        }
    }
    void WriteLong(std::string_view text);  // more than the buffer has room for

    FileStream file_;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0;
    std::int64_t flushed_ = 0;  // bytes that have gone out
    Listener* listener_ = nullptr;
};

}  // namespace acip
