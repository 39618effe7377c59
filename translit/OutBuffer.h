#pragma once

// The output of a converter, gathered in a buffer of its own and appended to the caller's
// string in blocks, so that writing a few bytes costs no check of the string's capacity.

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace acip::translit {

class OutBuffer {
public:
    static constexpr std::size_t kSize = 32 * 1024, kSlack = 4096;

    OutBuffer()
        : owner_(std::make_unique<char[]>(kSize + kSlack)),
          buffer_(owner_.get()),
          full_(buffer_ + kSize),
          write_(buffer_)
    {
    }

    // Writes into out from now on; Flush before out is read.
    void Attach(std::string& out) { out_ = &out; }

    // Room for at least kSlack bytes at Here().
    char* Here()
    {
        if (write_ >= full_) Flush();
        return write_;
    }
    void Advance(std::size_t n) { write_ += n; }
    // Ends a piece written from Here() on at to (within the room that Here() gave).
    void WroteTo(char* to) { write_ = to; }

    void Put(char c) { *Here() = c, ++write_; }
    void Append(std::string_view text)
    {
        if (text.size() <= kSlack) {
            std::memcpy(Here(), text.data(), text.size());
            write_ += text.size();
        } else {
            Flush();
            out_->append(text);
        }
    }
    // Appends the n bytes at p, of which Readable may be read (Readable <= kSlack): a copy of
    // a size fixed when compiled, which takes no call.
    template <std::size_t Readable>
    void AppendPadded(const char* p, std::size_t n)
    {
        static_assert(Readable <= kSlack);
        std::memcpy(Here(), p, Readable);
        write_ += n;
    }
    // The last byte written, or 0.
    char Back() const
    {
        if (write_ > buffer_) return write_[-1];
        return out_ != nullptr && !out_->empty() ? out_->back() : '\0';
    }

    void Flush()
    {
        out_->append(buffer_, static_cast<std::size_t>(write_ - buffer_));
        write_ = buffer_;
    }

private:
    std::unique_ptr<char[]> owner_;
    char* buffer_;
    char* full_;  // past the room that Here() promises
    char* write_;
    std::string* out_ = nullptr;
};

}  // namespace acip::translit
