#include "app/acip2rtf/Warnings.h"

#include "encoding/Characters.h"

namespace acip::cli {

std::string Escaped(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b >= 0x20 && b < 0x7F) {
            if (b == '\\') shown += '\\';
            shown += static_cast<char>(b);
            ++i;
        } else if (const Utf8Char c = b >= 0x80 ? Utf8At(bytes.substr(i)) : Utf8Char{};
                   c.length > 0 && !c.cut && c.cp >= 0xA0) {
            // A letter, not a C1 control.
            shown.append(bytes.substr(i, c.length));
            i += c.length;
        } else {
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 15];
            ++i;
        }
    }
    return shown;
}

std::string ShownCluster(std::string_view cluster, std::int64_t length)
{
    if (length <= static_cast<std::int64_t>(kShownBytes)) return Escaped(cluster);
    return Escaped(cluster.substr(0, kShownBytes)) + "... (" + std::to_string(length) + " bytes)";
}

LineLocator::Position LineLocator::Locate(std::int64_t offset)
{
    if (readable_ && ((!text_ && !file_) || offset < offset_)) {
        if (!text_) {
            file_ = std::make_unique<FileStream>(path_, fmOpenRead | fmShareDenyNone);
            // A pipe or device opened again gives other bytes, or none: no place can be found.
            readable_ = file_->Size() != INT64_MAX;
        }
        offset_ = 0;
        line_ = 1;
        lineStart_ = 0;
        afterCr_ = false;
    }
    if (!readable_) return Position{false, 0, 0};
    for (std::uint8_t byte; offset_ < offset && Next(byte);) {
        ++offset_;
        // The LF of a CR LF pair ends no line of its own: the CR has ended it.
        if (byte == '\r' || (byte == '\n' && !afterCr_)) ++line_;
        if (byte == '\r' || byte == '\n') lineStart_ = offset_;
        afterCr_ = byte == '\r';
    }
    return Position{true, line_, offset - lineStart_ + 1};
}

bool LineLocator::Next(std::uint8_t& byte)
{
    if (!text_) return file_->Read(&byte, 1) == 1;
    if (offset_ >= static_cast<std::int64_t>(text_->size())) return false;
    byte = static_cast<std::uint8_t>((*text_)[static_cast<std::size_t>(offset_)]);
    return true;
}

}  // namespace acip::cli
