#include "app/acip2rtf/Warnings.h"

#include <algorithm>
#include <cstring>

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

void LineLocator::Feed(std::string_view bytes)
{
    const std::int64_t from = fed_;
    // The line ends, found by memchr (the locator is fed every byte of a conversion): the next
    // CR and the next LF are kept, each looked for again once it is passed.
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const auto next = [end](const char* p, char c) {
        const void* found = std::memchr(p, c, static_cast<std::size_t>(end - p));
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    const char* cr = next(begin, '\r');
    const char* lf = next(begin, '\n');
    for (const char* at; (at = std::min(cr, lf)) != end;) {
        const bool isCr = at == cr;
        // The LF of a CR LF pair ends no line of its own: the CR has ended it.
        const bool afterCr = at > begin ? at[-1] == '\r' : afterCr_;
        starts_.push_back({from + (at - begin) + 1, isCr || !afterCr});
        if (isCr)
            cr = next(at + 1, '\r');
        else
            lf = next(at + 1, '\n');
    }
    fed_ = from + static_cast<std::int64_t>(bytes.size());
    if (!bytes.empty()) afterCr_ = bytes.back() == '\r';
    // What lies a window before the bytes fed is counted, so that memory stays bounded
    // however long the input is.
    CountUpTo(from - kWindow);
}

void LineLocator::CountUpTo(std::int64_t offset)
{
    for (; !starts_.empty() && starts_.front().offset <= offset; starts_.pop_front()) {
        if (starts_.front().newLine) ++line_;
        lineStart_ = starts_.front().offset;
    }
}

LineLocator::Position LineLocator::Locate(std::int64_t offset)
{
    if (text_) {
        // Text in memory is fed up to the offset; an earlier offset counts again from its start.
        if (offset < fed_ && offset < lineStart_) *this = LineLocator(InMemory{*text_});
        const auto size = static_cast<std::int64_t>(text_->size());
        const std::int64_t end = std::clamp<std::int64_t>(offset, fed_, size);
        Feed(text_->substr(static_cast<std::size_t>(fed_), static_cast<std::size_t>(end - fed_)));
    }
    CountUpTo(offset);
    return Position{line_, offset - lineStart_ + 1};
}

}  // namespace acip::cli
