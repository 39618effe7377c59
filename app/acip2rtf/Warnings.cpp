#include "app/acip2rtf/Warnings.h"

namespace acip::cli {

LineLocator::Position LineLocator::Locate(std::int64_t offset)
{
    if (!file_ || offset < offset_) {
        file_ = std::make_unique<FileStream>(path_, fmOpenRead | fmShareDenyNone);
        offset_ = 0;
        line_ = 1;
        lineStart_ = 0;
    }
    for (std::uint8_t byte; offset_ < offset && file_->Read(&byte, 1) == 1;) {
        ++offset_;
        if (byte == '\n') {
            ++line_;
            lineStart_ = offset_;
        }
    }
    return Position{line_, offset - lineStart_ + 1};
}

}  // namespace acip::cli
