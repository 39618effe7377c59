#pragma once

// Buffered file stream: the one place in the project that opens, reads and writes files.
//
// A stream opened for reading snapshots the file's size and reads through a buffer that keeps
// the bytes just read, so that the converter's byte-wise reads and short backward seeks cost no
// system call. A stream opened with fmCreate writes to a temporary file beside the target and
// moves it into place in Commit(); a stream destroyed without Commit() leaves the target as it
// was. Every failure raises FileError, whose message names the file and the system's reason.
//
// A stream can also do without a file: it reads bytes held in memory, or writes into a string
// or nowhere, with the same operations and results as over a file.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace acip {

class FileError : public std::runtime_error {
public:
    // path: the file the error is about; error: the system's error number, 0 when the error
    // is not the system's.
    explicit FileError(const std::string& message, std::string path = {}, int error = 0)
        : std::runtime_error(message), path_(std::move(path)), error_(error)
    {
    }
    const std::string& Path() const { return path_; }
    int Error() const { return error_; }

private:
    std::string path_;
    int error_ = 0;
};

// Open modes, with the values that callers pass.
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;
inline constexpr std::uint16_t fmCreate = 0xFFFF;

// The name that stands for the process's standard input when opened for reading, and for its
// standard output when created, as command-line tools spell them. Standard output is written
// directly, as a pipe or a device is, with no temporary file. Messages name them as below.
inline constexpr const char* kStandardStreamName = "-";
inline constexpr const char* kStandardInputName = "standard input";
inline constexpr const char* kStandardOutputName = "standard output";

// Stand-ins for a file, for conversions that need none. A source's bytes are read as a file
// holding them (the caller keeps them unchanged while the stream lives); a sink is written as a
// new file would be, appending to what the string holds, and holds every byte after Commit().
struct MemorySource {
    std::string_view bytes;
};
struct MemorySink {
    std::string& bytes;
};
// A sink whose bytes go nowhere, for a writer whose bytes only a listener wants.
struct NullSink {};

enum class SeekOrigin { Begin = 0, Current = 1 };

class FileStream {
public:
    // mode: fmOpenRead | fmShareDenyNone (64) opens an existing file for reading;
    // fmCreate (65535) creates the file, or replaces it on Commit(), for writing.
    FileStream(const std::string& fileName, std::uint16_t mode);
    explicit FileStream(MemorySource source);
    explicit FileStream(MemorySink sink);
    explicit FileStream(NullSink sink);
    ~FileStream();

    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Reads up to count bytes; returns how many were read, 0 at the end of the file.
    std::int32_t Read(void* buffer, std::int32_t count)
    {
        if (count == 1 && pos_ < len_) {
            *static_cast<std::uint8_t*>(buffer) = buf_[pos_++];
            return 1;
        }
        return ReadSlow(buffer, count);
    }

    // The next byte, or -1 at the end of the file: Read of one byte, for byte-wise readers.
    int ReadByte()
    {
        if (pos_ < len_) return buf_[pos_++];
        std::uint8_t byte = 0;
        return ReadSlow(&byte, 1) == 1 ? byte : -1;
    }

    // Writes count bytes; raises FileError when the system refuses them. A block of half the
    // buffer or more goes to the file at once, without a copy into the buffer.
    void Write(const void* buffer, std::int32_t count)
    {
        if (writing_ && static_cast<std::size_t>(count) < kBufferSize / 2 &&
            static_cast<std::size_t>(count) <= kBufferSize - pos_) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            std::memcpy(own_.get() + pos_, bytes, static_cast<std::size_t>(count));
            pos_ += static_cast<std::size_t>(count);
            return;
        }
        WriteSlow(buffer, count);
    }

    // The free room of a written stream's buffer, at least count bytes of it (no more than
    // half the buffer), for a writer that makes its bytes in place; Wrote(end) then takes those
    // up to end as written.
    std::span<char> Room(std::size_t count)
    {
        if (kBufferSize - pos_ < count) WriteSlow(nullptr, 0);
        return {reinterpret_cast<char*>(own_.get()) + pos_, kBufferSize - pos_};
    }
    void Wrote(const char* end)
    {
        pos_ = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(end) - own_.get());
    }

    // Moves the position; returns the new position. On a written stream only
    // Seek(0, Current) is allowed: it tells how many bytes have been written.
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin)
    {
        const std::int64_t target = origin == SeekOrigin::Begin ? offset : Position() + offset;
        // The converter's short moves stay inside the read buffer: inline, no system call.
        if (!writing_ && target >= bufOffset_ &&
            target - bufOffset_ <= static_cast<std::int64_t>(len_)) {
            pos_ = static_cast<std::size_t>(target - bufOffset_);
            return target;
        }
        return SeekSlow(target);
    }

    // The current position, without a system call.
    std::int64_t Position() const { return bufOffset_ + static_cast<std::int64_t>(pos_); }

    // Size of a read stream's file, as it was when opened (or where a read found its end). A
    // file whose size changes while it is read raises FileError when that shows.
    std::int64_t Size() const { return size_; }

    // Writes what is buffered and makes the file complete: on the disk, with the target's
    // permissions and owner when it was there before, and closed, so that every write error
    // has shown. A conversion completes all of its outputs before it commits any, so that a
    // failure leaves every target as it was.
    void Complete();
    // Complete(), and the finished file put in place of the target.
    void Commit();

    // Reads the rest of a read stream: every byte up to the end of the file.
    std::string ReadAll();

    // Raises FileError when path names an existing file that this user may not write, which
    // creating path refuses to replace (its folder would let it).
    static void RefuseUnwritable(const std::string& path);

    // The file that creating path replaces or makes: path itself, or the file that its
    // symbolic links lead to, whether or not that exists yet.
    static std::string TargetOf(const std::string& path);

    const std::string& FileName() const { return fileName_; }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    // Bytes kept from the previous buffer on a refill, so that short backward seeks stay cheap.
    static constexpr std::size_t kKeepBack = 64;

    std::int32_t ReadSlow(void* buffer, std::int32_t count);
    // Reads up to want bytes of the file at the descriptor's position into to, within the size
    // of a sized file; 0 at its end.
    std::size_t ReadFile(std::uint8_t* to, std::size_t want);
    std::int64_t SeekSlow(std::int64_t target);
    void WriteSlow(const void* buffer, std::int32_t count);
    bool Refill();
    void Flush();
    void Put(const std::uint8_t* bytes, std::size_t count);  // to the file or the sink
    void TakeModeAndOwner();
    void EndOfSizedFile();
    [[noreturn]] void SizeChanged() const;
    [[noreturn]] void Fail(const char* action, int error) const;

    std::string fileName_;
    std::string tempName_;  // temporary file of a created stream until Commit()
    static constexpr std::int64_t kSyncStep = 8 << 20;
    std::int64_t syncStarted_ = 0;  // bytes of a new file whose writing to disk has been started
    bool writing_ = false;
    int fd_ = -1;
    std::string* sink_ = nullptr;  // the string a memory stream writes into
    bool discard_ = false;         // a null sink
    std::int64_t size_ = 0;
    bool sized_ = false;     // size_ is a file's size, to be checked when it is read to its end
    bool complete_ = false;  // Complete() has run

    std::unique_ptr<std::uint8_t[]> own_;  // the buffer, unless a memory stream reads its bytes
    const std::uint8_t* buf_ = nullptr;    // the bytes that reads see: own_, or the memory read
    // pos_ is the index of the position in buf_ in both modes, so that Position() needs no test
    // of the mode: the read index (reading) or the bytes pending (writing).
    std::size_t pos_ = 0;
    std::size_t len_ = 0;         // valid bytes in buf_ (reading); 0 (writing)
    std::int64_t bufOffset_ = 0;  // file offset of buf_[0] (reading) or bytes flushed (writing)
};

// The guard of the files of a run: each output is checked against every input and against the
// outputs added before it, before anything is written, however the paths spell them (symbolic
// links, dangling ones too, hard links, "." and ".."). kStandardStreamName stands for standard
// input as an input and for standard output as an output; they are checked when they are files.
// One conversion adds its input and its outputs; a batch adds all of its inputs first, then the
// outputs of each of its conversions in turn.
class OutputGuard {
public:
    OutputGuard() = default;
    explicit OutputGuard(const std::string& input) { AddInput(input); }
    // An input, which no output may be.
    void AddInput(const std::string& input);
    // Raises FileError naming both paths when output is an input or an output added before.
    void Add(const std::string& output) { AddAll({output}); }
    // The outputs of one conversion, of the input named by of (empty: the guard's only
    // conversion): each checked as Add checks it, also against those before it in the list,
    // and all added only when none is refused, so that a refused conversion claims no name.
    // A refusal of an output added for another input names that input too.
    void AddAll(const std::vector<std::string>& outputs, const std::string& of = {});

private:
    // Where a path leads: an existing file, or the folder in which a new one gets its name.
    struct Place {
        std::string path;  // as given
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::string name;  // of a file to be made; empty for an existing one
        std::string of;    // of an output: the input of its conversion, when the guard has several
        bool operator==(const Place& other) const
        {
            return device == other.device && inode == other.inode && name == other.name;
        }
    };
    static bool PlaceOf(const std::string& path, bool output, Place& place);

    std::vector<Place> inputs_;
    std::vector<Place> outputs_;
};

// A file of the process's own for bytes that are read back by name: made new in the temporary
// folder ($TMPDIR, else /tmp), written through Write and closed by Finish, and removed when the
// object goes, or when a signal ends the process first. Failures raise FileError naming it.
class ScratchFile {
public:
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void Write(const void* bytes, std::size_t count);
    // Writes what is buffered and closes the file, which can then be opened by Path().
    void Finish();
    const std::string& Path() const { return path_; }

private:
    void Flush();
    std::string path_;
    int fd_ = -1;
    std::string pending_;
};

// The whole of a small regular file, such as a table: a folder, pipe, device or socket raises
// FileError saying what it is (at once: no writer of a pipe is waited for), as does a file of
// more than maxBytes bytes, and any failure to open or read it.
std::string ReadSmallFile(const std::string& path, std::int64_t maxBytes);
// ReadSmallFile's reading with the same refusals, the bytes handed to chunk piece by piece as
// they are read instead of held: for a caller that looks at a file without keeping it.
void ReadSmallFile(const std::string& path, std::int64_t maxBytes,
                   const std::function<void(std::string_view)>& chunk);

}  // namespace acip
