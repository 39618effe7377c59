#pragma once

// Fixtures shared by the tests: a temporary folder, small files written in the test, and a
// conversion with fixture tables.

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "engine/ConvertACIP.h"

namespace acip::test {

// A fresh folder under the system's temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }
    // Writes bytes to name inside the folder; returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);

// Table files as (file name -> contents), e.g. {{"Prefix.txt", "K a\nKH b\n"}}; the four files
// that are not given are written empty.
using TableFiles = std::map<std::string, std::string>;

// Converts input with the given tables; returns the whole document.
std::string Convert(std::string_view input, const TableFiles& tables = {},
                    const ConvertHooks& hooks = {});

// The document body: what stands between the header and the trailer (the whole document when
// the frame is not there, so that a failing comparison still shows it).
std::string Body(const std::string& document);

// Makes bytes readable in failure messages: control and non-ASCII bytes as <N>.
std::string Show(std::string_view bytes);
// Where two outputs part, with some bytes of each on both sides, readably.
std::string FirstDifference(const std::string& expected, const std::string& actual);

// A row of a case table: an input and the exact document body it converts to.
struct BodyCase {
    const char* name;
    std::string input;
    std::string body;
};

// Converts each case's input with tables and expects its body, naming the case on failure.
void ExpectBodies(const TableFiles& tables, std::initializer_list<BodyCase> cases);

}  // namespace acip::test
