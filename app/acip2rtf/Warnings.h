#pragma once

// Line and column of input offsets, for the warnings about clusters that no table knows.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileStream.h"

namespace acip::cli {

// Reads the file once from its start while the offsets asked for grow, as the converter
// reports them; an offset before the last one starts the count again. Lines end at LF;
// columns count bytes from 1.
class LineLocator {
public:
    explicit LineLocator(std::string path) : path_(std::move(path)) {}

    struct Position {
        std::int64_t line = 1;
        std::int64_t column = 1;
    };
    Position Locate(std::int64_t offset);

private:
    std::string path_;
    std::unique_ptr<FileStream> file_;
    std::int64_t offset_ = 0;  // bytes of the file counted so far
    std::int64_t line_ = 1;
    std::int64_t lineStart_ = 0;  // offset of the first byte of line_
};

}  // namespace acip::cli
