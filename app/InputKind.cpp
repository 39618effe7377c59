#include "app/InputKind.h"

#include <algorithm>
#include <cstdint>

namespace acip {

namespace {

// Compressed files and archives, by the bytes they begin with.
struct Magic {
    std::string_view bytes;
    const char* what;
};
constexpr Magic kMagics[] = {
    {"\x1F\x8B", "it is a gzip-compressed file"},
    {"\x1F\x9D", "it is a compress(1)-compressed file"},
    {"PK\x03\x04", "it is a zip archive"},
    {"PK\x05\x06", "it is a zip archive"},
    {"BZh", "it is a bzip2-compressed file"},
    {std::string_view("\xFD"
                      "7zXZ\0",
                      6),
     "it is an xz-compressed file"},
    {"\x28\xB5\x2F\xFD", "it is a zstd-compressed file"},
    {"7z\xBC\xAF\x27\x1C", "it is a 7z archive"},
    {"LZIP", "it is an lzip-compressed file"},
    {"\x04\x22\x4D\x18", "it is an lz4-compressed file"},
    {"Rar!\x1A\x07", "it is a RAR archive"},
};

bool StartsWith(std::string_view head, std::string_view prefix)
{
    return head.substr(0, prefix.size()) == prefix;
}

// UTF-16 without a byte-order mark: ASCII text in it has a zero byte in every other place.
bool LooksLikeUtf16(std::string_view head)
{
    const std::size_t pairs = std::min<std::size_t>(head.size() / 2, 2048);
    if (pairs < 2) return false;
    std::size_t zeroHigh[2] = {0, 0};  // pairs whose first or second byte alone is zero
    for (std::size_t i = 0; i < pairs; ++i) {
        const bool first = head[2 * i] == 0;
        const bool second = head[2 * i + 1] == 0;
        if (first != second) ++zeroHigh[first ? 0 : 1];
    }
    return std::max(zeroHigh[0], zeroHigh[1]) * 10 >= pairs * 9;
}

// Valid UTF-8 (a character cut by the end of head allowed) of which Tibetan letters make at
// least a tenth.
bool LooksLikeUtf8Tibetan(std::string_view head)
{
    std::size_t characters = 0;
    std::size_t tibetan = 0;
    for (std::size_t i = 0; i < head.size();) {
        const auto lead = static_cast<std::uint8_t>(head[i]);
        std::size_t length = 1;
        char32_t code = lead;
        if (lead >= 0x80) {
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2, code = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3, code = lead & 0x0F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4, code = lead & 0x07;
            } else {
                return false;
            }
            if (i + length > head.size()) break;  // cut by the end of what was read
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<std::uint8_t>(head[i + k]);
                if ((next & 0xC0) != 0x80) return false;
                code = (code << 6) | (next & 0x3F);
            }
        }
        ++characters;
        if (code >= 0x0F00 && code <= 0x0FFF) ++tibetan;
        i += length;
    }
    return tibetan > 0 && tibetan * 10 >= characters;
}

// Bytes that ACIP text is made of: printable ASCII, tabs, line ends, and byte 26, which old
// editors put at the end of a file.
bool IsTextByte(std::uint8_t byte)
{
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\n' || byte == '\r' ||
           byte == 26;
}

}  // namespace

std::optional<std::string> NotAcipText(std::string_view head)
{
    head = head.substr(0, kInputKindBytes);
    if (head.empty()) return std::nullopt;
    for (const Magic& magic : kMagics)
        if (StartsWith(head, magic.bytes)) return magic.what;
    if (StartsWith(head, std::string_view("\xFF\xFE\0\0", 4)) ||
        StartsWith(head, std::string_view("\0\0\xFE\xFF", 4)))
        return "it is UTF-32 text";
    if (StartsWith(head, "\xFF\xFE") || StartsWith(head, "\xFE\xFF") || LooksLikeUtf16(head))
        return "it is UTF-16 text";
    if (LooksLikeUtf8Tibetan(head)) return "it is UTF-8 text in Tibetan script";
    if (head.find('\0') != std::string_view::npos) return "it holds NUL bytes";
    const auto other = std::count_if(
        head.begin(), head.end(), [](char c) { return !IsTextByte(static_cast<std::uint8_t>(c)); });
    if (static_cast<std::size_t>(other) * 2 > head.size())
        return "most of its bytes are outside printable ASCII";
    return std::nullopt;
}

std::string NotAcipWarning(const std::string& fileName, const std::string& what)
{
    return fileName + " looks like no ACIP text: " + what;
}

}  // namespace acip
