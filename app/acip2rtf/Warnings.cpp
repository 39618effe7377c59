#include "app/acip2rtf/Warnings.h"

namespace acip::cli {

std::string ShownCluster(std::string_view cluster, std::int64_t length)
{
    if (length <= static_cast<std::int64_t>(kShownBytes)) return std::string(cluster);
    return std::string(cluster.substr(0, kShownBytes)) + "... (" + std::to_string(length) +
           " bytes)";
}

LineLocator::Position LineLocator::Locate(std::int64_t offset)
{
    if ((!text_ && !file_) || offset < offset_) {
        if (!text_) file_ = std::make_unique<FileStream>(path_, fmOpenRead | fmShareDenyNone);
        offset_ = 0;
        line_ = 1;
        lineStart_ = 0;
        afterCr_ = false;
    }
    for (std::uint8_t byte; offset_ < offset && Next(byte);) {
        ++offset_;
        // The LF of a CR LF pair ends no line of its own: the CR has ended it.
        if (byte == '\r' || (byte == '\n' && !afterCr_)) ++line_;
        if (byte == '\r' || byte == '\n') lineStart_ = offset_;
        afterCr_ = byte == '\r';
    }
    return Position{line_, offset - lineStart_ + 1};
}

bool LineLocator::Next(std::uint8_t& byte)
{
    if (!text_) return file_->Read(&byte, 1) == 1;
    if (offset_ >= static_cast<std::int64_t>(text_->size())) return false;
    byte = static_cast<std::uint8_t>((*text_)[static_cast<std::size_t>(offset_)]);
    return true;
}

}  // namespace acip::cli
