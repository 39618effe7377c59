// copy_limit: what writing a conversion's outputs costs on this machine without converting: a
// plain copy of the same bytes through the same writes and syncs. It reads INPUT through the
// file stream as a conversion reads it, and writes each OUTPUT's bytes anew beside it, as
// OUTPUT.copy, through the file stream as a conversion writes its outputs: 64 KiB at a time,
// the outputs in step with the input, each started to disk as it goes, made durable and moved
// into place. The outputs' bytes are mapped from the files, not read, so that the copy costs
// only what a conversion's writing costs. bench/whole_runs.py times it beside acip2rtf.
//
// Usage: copy_limit INPUT OUTPUT...

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileStream.h"

namespace {

// The bytes of a file, mapped and read in at once.
class Mapped {
public:
    explicit Mapped(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) throw acip::FileError("cannot read '" + path + "'");
        size_ = static_cast<std::size_t>(st.st_size);
        if (size_ > 0)
            bytes_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (bytes_ == MAP_FAILED) throw acip::FileError("cannot map '" + path + "'");
    }
    ~Mapped()
    {
        if (size_ > 0) ::munmap(bytes_, size_);
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    const char* Bytes() const { return static_cast<const char*>(bytes_); }
    std::size_t Size() const { return size_; }

private:
    void* bytes_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: copy_limit INPUT OUTPUT...\n");
        return 2;
    }
    try {
        constexpr std::int32_t kBlock = 64 * 1024;
        acip::FileStream input(argv[1], acip::fmOpenRead | acip::fmShareDenyNone);
        std::vector<std::unique_ptr<Mapped>> sources;
        std::vector<std::unique_ptr<acip::FileStream>> copies;
        std::vector<std::size_t> written;
        for (int i = 2; i < argc; ++i) {
            sources.push_back(std::make_unique<Mapped>(argv[i]));
            copies.push_back(
                std::make_unique<acip::FileStream>(std::string(argv[i]) + ".copy", acip::fmCreate));
            written.push_back(0);
        }
        const auto inputSize = static_cast<double>(std::max<std::int64_t>(input.Size(), 1));
        std::unique_ptr<char[]> block(new char[kBlock]);
        std::int64_t read = 0;
        // Each output is written as far as the input read so far would have made it.
        const auto writeUpTo = [&](double share) {
            for (std::size_t i = 0; i < sources.size(); ++i) {
                const auto due =
                    static_cast<std::size_t>(share * static_cast<double>(sources[i]->Size()));
                while (written[i] + kBlock <= due) {
                    copies[i]->Write(sources[i]->Bytes() + written[i], kBlock);
                    written[i] += kBlock;
                }
            }
        };
        for (std::int32_t n; (n = input.Read(block.get(), kBlock)) > 0;) {
            read += n;
            writeUpTo(static_cast<double>(read) / inputSize);
        }
        for (std::size_t i = 0; i < sources.size(); ++i)
            copies[i]->Write(sources[i]->Bytes() + written[i],
                             static_cast<std::int32_t>(sources[i]->Size() - written[i]));
        for (const auto& copy : copies) copy->Complete();
        for (const auto& copy : copies) copy->Commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "copy_limit: %s\n", e.what());
        return 1;
    }
    return 0;
}
