#include "platform/FileStream.h"

#include "platform/TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace acip {

namespace {

// Bytes that a scratch file gathers before they go to the file.
constexpr std::size_t kScratchBuffer = 256 * 1024;

// The permissions a newly created file gets from this process's umask. Read once: umask()
// can only be read by setting it, which is not safe once several conversions run at a time.
mode_t NewFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string TempNameFor(const std::string& target)
{
    const std::filesystem::path path(target);
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    // The target's name with a dot before it and six random letters after it; a name too long
    // for those is cut, as a folder holds names of NAME_MAX bytes at most.
    std::string name = path.filename().string();
    constexpr std::size_t kAdded = 8;  // "." and ".XXXXXX"
    if (name.size() + kAdded > NAME_MAX) name.resize(NAME_MAX - kAdded);
    return (dir / ("." + name + ".XXXXXX")).string();
}

// Whether standard input (fd 0) or output (fd 1) is open, with errno set when not. A closed
// standard stream can have been reused for a file this process opened since, so the descriptor
// must also be open in the direction asked for.
bool StandardIsOpen(int fd, bool forWriting)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    const int access = flags & O_ACCMODE;
    if (access != O_RDWR && access != (forWriting ? O_WRONLY : O_RDONLY)) {
        errno = EBADF;
        return false;
    }
    return true;
}

// Makes the last rename in path's folder last, as the file's own bytes already do. A folder
// that can't be synced (some file systems refuse) leaves the rename as the system keeps it:
// the document is in place by then, so that is no failure of the conversion.
void SyncFolderOf(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A descriptor of its own for standard input or output, or -1 with errno set.
int DuplicateStandard(int fd, bool forWriting)
{
    return StandardIsOpen(fd, forWriting) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
}

}  // namespace

FileStream::FileStream(const std::string& fileName, std::uint16_t mode)
    : fileName_(fileName),
      writing_(mode == fmCreate),
      own_(new std::uint8_t[kBufferSize]),
      buf_(own_.get())
{
    NewFileMode();  // settle the umask reading while only one thread runs
    if (!writing_) {
        if (mode != (fmOpenRead | fmShareDenyNone) && mode != fmOpenRead) Fail("open", EINVAL);
        const bool standard = fileName == kStandardStreamName;
        if (standard) fileName_ = kStandardInputName;
        fd_ = standard ? DuplicateStandard(STDIN_FILENO, false)
                       : ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) Fail("open", errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) Fail("open", errno);
        if (S_ISDIR(st.st_mode)) Fail("open", EISDIR);
        // Pipes and devices have no size: their end is found by reading. Nor has standard
        // input, which may stand anywhere in a file.
        sized_ = S_ISREG(st.st_mode) && !standard;
        size_ = sized_ ? st.st_size : INT64_MAX;
        return;
    }

    if (fileName == kStandardStreamName) {
        fileName_ = kStandardOutputName;
        fd_ = DuplicateStandard(STDOUT_FILENO, true);
        if (fd_ < 0) Fail("write", errno);
        return;  // written directly, as a device or pipe below
    }

    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        // A name still to be made, maybe at the end of a dangling link, is made; any other
        // reason, a loop of links or a name too long among them, is the error, before anything
        // is written.
        if (errno != ENOENT) Fail("create", errno);
    } else if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) Fail("create", EISDIR);
        // A device or pipe can't be replaced: it is written directly, through the name given,
        // since a link to it may lead nowhere else (/dev/stdout to a pipe).
        fd_ = ::open(fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) Fail("create", errno);
        return;
    } else {
        RefuseUnwritable(fileName);
    }
    // Replace the file that a link leads to, not the link, and make it when it isn't there.
    const std::string target = TargetOf(fileName);
    // The temporary file's name is cut to fit its folder, the target's is not: a name too long
    // for its folder would fail only when the finished file is moved into place.
    if (std::filesystem::path(target).filename().string().size() > NAME_MAX) {
        fileName_ = target;
        Fail("create", ENAMETOOLONG);
    }
    tempName_ = TempNameFor(target);
    fd_ = temp_files::Create(tempName_);
    if (fd_ < 0) {
        const int error = errno;
        tempName_.clear();
        Fail("create", error);
    }
    fileName_ = target;
}

FileStream::FileStream(MemorySource source)
    : size_(static_cast<std::int64_t>(source.bytes.size())),
      buf_(reinterpret_cast<const std::uint8_t*>(source.bytes.data())),
      len_(source.bytes.size())
{
    // The whole input is the buffer: reads and seeks inside it never refill.
}

FileStream::FileStream(MemorySink sink)
    : writing_(true), sink_(&sink.bytes), own_(new std::uint8_t[kBufferSize]), buf_(own_.get())
{
}

FileStream::FileStream(NullSink)
    : writing_(true), discard_(true), own_(new std::uint8_t[kBufferSize]), buf_(own_.get())
{
}

FileStream::~FileStream()
{
    if (fd_ >= 0) ::close(fd_);
    if (!tempName_.empty()) temp_files::Remove(tempName_);
}

void FileStream::Fail(const char* action, int error) const
{
    throw FileError("cannot " + std::string(action) + " '" + fileName_ +
                        "': " + std::generic_category().message(error),
                    fileName_, error);
}

std::int32_t FileStream::ReadSlow(void* buffer, std::int32_t count)
{
    if (writing_ || count <= 0) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        const auto wanted = static_cast<std::size_t>(count - done);
        if (pos_ == len_ && wanted >= kBufferSize / 2 && fd_ >= 0) {
            // A long read of a used-up buffer goes straight into the caller's memory, as the
            // buffered readers built on the stream read: one copy of the bytes, not two.
            bufOffset_ = Position();
            len_ = pos_ = 0;
            const std::size_t n = ReadFile(out + done, wanted);
            if (n == 0) break;
            bufOffset_ += static_cast<std::int64_t>(n);
            done += static_cast<std::int32_t>(n);
            continue;
        }
        if (pos_ == len_ && !Refill()) break;
        const std::size_t n = std::min(len_ - pos_, wanted);
        std::memcpy(out + done, buf_ + pos_, n);
        pos_ += n;
        done += static_cast<std::int32_t>(n);
    }
    return done;
}

bool FileStream::Refill()
{
    // Invariant while reading: the descriptor stands at bufOffset_ + len_. A memory stream's
    // buffer holds all of its bytes, so it ends here.
    if (fd_ < 0) return false;
    const std::size_t keep = std::min(pos_, kKeepBack);
    std::memmove(own_.get(), own_.get() + pos_ - keep, keep);
    bufOffset_ += static_cast<std::int64_t>(pos_ - keep);
    len_ = pos_ = keep;
    const std::size_t n = ReadFile(own_.get() + len_, kBufferSize - len_);
    len_ += n;
    return n != 0;
}

std::size_t FileStream::ReadFile(std::uint8_t* to, std::size_t want)
{
    if (Position() >= size_) {
        if (sized_) EndOfSizedFile();
        return 0;
    }
    want = static_cast<std::size_t>(
        std::min<std::int64_t>(size_ - Position(), static_cast<std::int64_t>(want)));
    ssize_t n;
    do {
        n = ::read(fd_, to, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0) Fail("read", errno);
    if (n == 0) {
        if (sized_) SizeChanged();  // the file ended sooner than it was
        size_ = Position();         // a pipe or device has ended
    }
    return static_cast<std::size_t>(n);
}

void FileStream::EndOfSizedFile()
{
    // A file read to the size it had when opened must have that size still: one that grew
    // meanwhile was read only in part. Checked once.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail("read", errno);
    if (st.st_size != size_) SizeChanged();
    sized_ = false;
}

void FileStream::SizeChanged() const
{
    struct stat st {};
    const std::string now = ::fstat(fd_, &st) == 0 ? std::to_string(st.st_size) : "?";
    throw FileError("cannot read '" + fileName_ + "': it changed size while it was read (" +
                        std::to_string(size_) + " bytes when opened, " + now + " now)",
                    fileName_);
}

std::int64_t FileStream::SeekSlow(std::int64_t target)
{
    if (writing_) {
        if (target != Position()) Fail("seek in", ESPIPE);
        return target;
    }
    if (target < 0 || fd_ < 0) Fail("seek in", EINVAL);  // memory: nothing past the end
    if (::lseek(fd_, target, SEEK_SET) < 0) Fail("seek in", errno);
    bufOffset_ = target;
    len_ = pos_ = 0;
    return target;
}

void FileStream::WriteSlow(const void* buffer, std::int32_t count)
{
    if (!writing_) Fail("write", EBADF);
    Flush();
    if (count <= 0) return;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (static_cast<std::size_t>(count) < kBufferSize) {
        std::memcpy(own_.get(), bytes, static_cast<std::size_t>(count));
        pos_ = static_cast<std::size_t>(count);
        return;
    }
    Put(bytes, static_cast<std::size_t>(count));
    bufOffset_ += count;
}

void FileStream::Put(const std::uint8_t* bytes, std::size_t count)
{
    if (discard_) return;
    if (sink_ != nullptr) {
        sink_->append(reinterpret_cast<const char*>(bytes), count);
        return;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EFBIG) temp_files::FileSizeLimitReached();
        if (n < 0) Fail("write", errno);
        done += static_cast<std::size_t>(n);
    }
    if (tempName_.empty()) return;
    // The disk's writing of a new file starts as it is written, a few MiB at a time, so that
    // Commit's fsync waits for the last few only and the conversion runs meanwhile. Only Linux
    // has the call (the WebAssembly build has no disk): elsewhere Commit's fsync does it all.
    const std::int64_t written = bufOffset_ + static_cast<std::int64_t>(count);
    if (written - syncStarted_ >= kSyncStep) {
#ifdef __linux__
        ::sync_file_range(fd_, syncStarted_, written - syncStarted_, SYNC_FILE_RANGE_WRITE);
#endif
        syncStarted_ = written;
    }
}

void FileStream::Flush()
{
    Put(own_.get(), pos_);
    bufOffset_ += static_cast<std::int64_t>(pos_);
    pos_ = 0;
}

void FileStream::Complete()
{
    if (complete_) return;
    if (sink_ != nullptr) Flush();
    complete_ = true;
    if (!writing_ || fd_ < 0) return;
    Flush();
    if (!tempName_.empty()) {
        TakeModeAndOwner();
        // The bytes reach the disk before the name does, so that after a crash or a power
        // loss the name holds the earlier file or the whole new one, never an empty one.
        if (::fsync(fd_) != 0) Fail("write", errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("write", errno);  // late write errors show up here
}

void FileStream::Commit()
{
    Complete();
    if (tempName_.empty()) return;
    if (!temp_files::MoveInto(tempName_, fileName_)) Fail("replace", errno);
    tempName_.clear();
    SyncFolderOf(fileName_);
}

std::string FileStream::ReadAll()
{
    std::string bytes;
    char chunk[64 * 1024];
    for (std::int32_t n; (n = Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
    return bytes;
}

void FileStream::TakeModeAndOwner()
{
    // The new file takes the place of the old one: it keeps the old one's permissions and,
    // as far as this process may set them, its owner and group. A new target gets the
    // permissions of the umask.
    struct stat old {};
    mode_t mode = NewFileMode();
    if (::stat(fileName_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 0777;
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd_, old.st_uid, old.st_gid) != 0 && ::fchown(fd_, -1, old.st_gid) != 0) {
            // Neither the owner nor the group could be kept: the new file is this user's.
        }
    }
    if (::fchmod(fd_, mode) != 0) Fail("write", errno);
}

void FileStream::RefuseUnwritable(const std::string& path)
{
    // Replacing takes only the folder's permission, but a file that this user may not write is
    // refused, as the shell and cp(1) refuse it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return;
    const int error = errno;
    throw FileError("cannot write '" + path + "': " + std::generic_category().message(error), path,
                    error);
}

std::string FileStream::TargetOf(const std::string& path)
{
    std::string target = path;
    // Links may lead on to links; the system follows 40 of them at most (a loop fails then).
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0) break;
        link.resize(static_cast<std::size_t>(n));
        const std::filesystem::path folder = std::filesystem::path(target).parent_path();
        target = link[0] == '/' || folder.empty() ? link : (folder / link).string();
    }
    return target;
}

void OutputGuard::AddInput(const std::string& input)
{
    Place place;
    if (PlaceOf(input, false, place)) inputs_.push_back(std::move(place));
}

void OutputGuard::AddAll(const std::vector<std::string>& outputs, const std::string& of)
{
    std::vector<Place> added;
    for (const std::string& output : outputs) {
        Place place;
        if (!PlaceOf(output, true, place)) continue;  // nowhere to write: creating it says why
        place.of = of;
        for (const Place& input : inputs_)
            if (place == input)
                throw FileError(
                    "cannot write '" + place.path + "': it is the input file '" + input.path + "'",
                    output);
        for (const auto* list : {&outputs_, &added})
            for (const Place& earlier : *list)
                if (place == earlier)
                    throw FileError("cannot write '" + place.path +
                                        "': it is the same file as the output '" + earlier.path +
                                        "'" + (earlier.of != of ? " of '" + earlier.of + "'" : ""),
                                    output);
        added.push_back(std::move(place));
    }
    for (Place& place : added) outputs_.push_back(std::move(place));
}

bool OutputGuard::PlaceOf(const std::string& path, bool output, Place& place)
{
    place.path = path;
    struct stat st {};
    if (path == kStandardStreamName) {
        place.path = output ? kStandardOutputName : kStandardInputName;
        // Standard input or output that is a file, as in "acip2rtf -o - a.acp >>a.acp".
        const int fd = output ? STDOUT_FILENO : STDIN_FILENO;
        if (!StandardIsOpen(fd, output) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
    } else if (::stat(path.c_str(), &st) != 0) {
        if (!output) return false;
        // A file still to be made, maybe at the end of a dangling link: its folder and name.
        const std::filesystem::path target(FileStream::TargetOf(path));
        place.name = target.filename().string();
        const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
        if (place.name.empty() || ::stat(folder.c_str(), &st) != 0) return false;
    }
    place.device = static_cast<std::uint64_t>(st.st_dev);
    place.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

ScratchFile::ScratchFile()
{
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder && *folder ? folder : "/tmp") + "/.acip2rtf-XXXXXX";
    fd_ = temp_files::Create(path_);
    if (fd_ < 0) {
        const int error = errno;
        const std::string path = path_;
        path_.clear();
        throw FileError("cannot create '" + path + "': " + std::generic_category().message(error),
                        path, error);
    }
}

ScratchFile::~ScratchFile()
{
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) temp_files::Remove(path_);
}

void ScratchFile::Write(const void* bytes, std::size_t count)
{
    pending_.append(static_cast<const char*>(bytes), count);
    if (pending_.size() >= kScratchBuffer) Flush();
}

void ScratchFile::Flush()
{
    for (std::size_t done = 0; done < pending_.size();) {
        const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EFBIG) temp_files::FileSizeLimitReached();
        if (n < 0)
            throw FileError(
                "cannot write '" + path_ + "': " + std::generic_category().message(errno), path_,
                errno);
        done += static_cast<std::size_t>(n);
    }
    pending_.clear();
}

void ScratchFile::Finish()
{
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw FileError("cannot write '" + path_ + "': " + std::generic_category().message(errno),
                        path_, errno);
}

std::string ReadSmallFile(const std::string& path, std::int64_t maxBytes)
{
    std::string bytes;
    ReadSmallFile(path, maxBytes, [&bytes](std::string_view chunk) { bytes.append(chunk); });
    return bytes;
}

void ReadSmallFile(const std::string& path, std::int64_t maxBytes,
                   const std::function<void(std::string_view)>& chunk)
{
    const auto fail = [&](const std::string& reason, int error) {
        throw FileError("cannot read '" + path + "': " + reason, path, error);
    };
    // Not blocking, so that a pipe without a writer is found out rather than waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail(std::generic_category().message(errno), errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(std::generic_category().message(errno), errno);
    if (!S_ISREG(st.st_mode)) {
        const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                           : S_ISFIFO(st.st_mode) ? "a pipe (FIFO)"
                           : S_ISCHR(st.st_mode)  ? "a character device"
                           : S_ISBLK(st.st_mode)  ? "a block device"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                                                  : "no regular file";
        fail(std::string("it is ") + kind + ", not a regular file", 0);
    }
    if (st.st_size > maxBytes)
        fail("it holds " + std::to_string(st.st_size) + " bytes, more than the " +
                 std::to_string(maxBytes) + " allowed",
             0);
    char buffer[64 * 1024];
    std::int64_t read = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(std::generic_category().message(errno), errno);
        if (n == 0) break;
        // A file that grows while it is read stops at the limit all the same.
        read += n;
        if (read > maxBytes)
            fail("it holds more than the " + std::to_string(maxBytes) + " bytes allowed", 0);
        chunk(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

}  // namespace acip
