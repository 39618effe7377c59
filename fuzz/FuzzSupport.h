#pragma once

// What the fuzz targets share: how a finding ends the run, the group balance of an RTF
// document, a scratch folder, and libFuzzer's entry point over a harness made once.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

namespace acip::fuzz {

// Reports a finding of target and ends the run, so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* target, const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

// Whether the groups of an RTF document balance, never closing more than are open, once the
// escaped bytes ("\\", "\{", "\}") and the first letters of control words are passed over.
inline bool GroupsBalance(std::string_view doc)
{
    long depth = 0;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (doc[i] == '\\')
            ++i;
        else if (doc[i] == '{')
            ++depth;
        else if (doc[i] == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

// A folder of the process's own under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// libFuzzer's entry point: one Harness for the process, made on the first input.
template <class Harness>
int RunOnce(const std::uint8_t* data, std::size_t size)
{
    static Harness harness;
    harness.Run(data, size);
    return 0;
}

}  // namespace acip::fuzz
