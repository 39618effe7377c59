#include "tests/TestSupport.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace acip::test {

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("acip-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const
{
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Convert(std::string_view input, const TableFiles& tables, const ConvertHooks& hooks)
{
    TempDir dir;
    for (const char* name : ClusterTables::kFileNames) {
        const auto found = tables.find(name);
        dir.Write(name, found == tables.end() ? "" : found->second);
    }
    CConvertACIP converter(ClusterTables::Load(dir.Path().string()));
    const std::string in = dir.Write("in.acp", input);
    const std::string out = dir.File("in.acp.rtf");
    converter.ConvertFile(in, out, hooks);
    return ReadFile(out);
}

std::string Body(const std::string& document)
{
    const std::string_view header = CConvertACIP::kHeader;
    const std::string_view trailer = CConvertACIP::kTrailer;
    if (document.size() < header.size() + trailer.size() || !document.starts_with(header) ||
        !document.ends_with(trailer))
        return document;
    return document.substr(header.size(), document.size() - header.size() - trailer.size());
}

std::string Show(std::string_view bytes)
{
    std::string shown;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b < 127)
            shown += c;
        else
            shown += "<" + std::to_string(b) + ">";
    }
    return shown;
}

std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    const std::size_t from = at < 60 ? 0 : at - 60;
    auto around = [&](const std::string& s) {
        return from >= s.size() ? std::string() : Show(std::string_view(s).substr(from, 120));
    };
    return "first difference at byte " + std::to_string(at) + " (expected " +
           std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) +
           ")\n  expected: ..." + around(expected) + "\n  actual:   ..." + around(actual);
}

void ExpectBodies(const TableFiles& tables, std::initializer_list<BodyCase> cases)
{
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + Show(c.input));
        EXPECT_EQ(Show(Body(Convert(c.input, tables))), Show(c.body));
    }
}

}  // namespace acip::test
