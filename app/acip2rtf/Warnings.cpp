#include "app/acip2rtf/Warnings.h"

namespace acip::cli {

namespace {

// The length of the UTF-8 character of U+00A0 or above at the start of bytes, or 0.
std::size_t PrintableUtf8At(std::string_view bytes)
{
    const auto b0 = static_cast<std::uint8_t>(bytes[0]);
    const std::size_t length = b0 >= 0xC2 && b0 <= 0xDF   ? 2
                               : b0 >= 0xE0 && b0 <= 0xEF ? 3
                               : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                                          : 0;
    if (length == 0 || bytes.size() < length) return 0;
    std::uint32_t cp = b0 & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp < 0xA0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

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
        } else if (const std::size_t n = b >= 0x80 ? PrintableUtf8At(bytes.substr(i)) : 0) {
            shown.append(bytes.substr(i, n));
            i += n;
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
    if (readable_ && (!file_ || offset < offset_)) {
        file_ = std::make_unique<FileStream>(path_, fmOpenRead | fmShareDenyNone);
        // A pipe or device opened again gives other bytes, or none: no place can be found.
        readable_ = file_->Size() != INT64_MAX;
        offset_ = 0;
        line_ = 1;
        lineStart_ = 0;
        afterCr_ = false;
    }
    if (!readable_) return Position{false, 0, 0};
    for (std::uint8_t byte; offset_ < offset && file_->Read(&byte, 1) == 1;) {
        ++offset_;
        // The LF of a CR LF pair ends no line of its own: the CR has ended it.
        if (byte == '\r' || (byte == '\n' && !afterCr_)) ++line_;
        if (byte == '\r' || byte == '\n') lineStart_ = offset_;
        afterCr_ = byte == '\r';
    }
    return Position{true, line_, offset - lineStart_ + 1};
}

}  // namespace acip::cli
