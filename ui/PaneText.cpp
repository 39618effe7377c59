#include "ui/PaneText.h"

#include <algorithm>
#include <cstring>

#include <QStringDecoder>

namespace acip {

namespace {

constexpr std::uint16_t kMaxStyles = 0xFFF0;

}  // namespace

PaneText::PaneText()
{
    styles_.push_back(Style{});
    Charset latin1;
    latin1.name = "ISO-8859-1";
    for (int byte = 0; byte < 256; ++byte)
        latin1.characters[static_cast<std::size_t>(byte)] = static_cast<char16_t>(byte);
    charsets_.push_back(latin1);
    paragraphs_.push_back({0, 0, static_cast<std::uint8_t>(Qt::AlignLeft)});
}

std::uint16_t PaneText::AddStyle(const Style& style)
{
    const auto found = std::find(styles_.begin(), styles_.end(), style);
    if (found != styles_.end()) return static_cast<std::uint16_t>(found - styles_.begin());
    // A document can't ask for more styles than this; one that does is shown in the pane's own.
    if (styles_.size() >= kMaxStyles) return kPaneStyle;
    styles_.push_back(style);
    return static_cast<std::uint16_t>(styles_.size() - 1);
}

std::uint16_t PaneText::AddCharset(const QByteArray& name)
{
    for (std::size_t i = 0; i < charsets_.size(); ++i)
        if (charsets_[i].name == name) return static_cast<std::uint16_t>(i);
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid()) return kLatin1;
    Charset charset;
    charset.name = name;
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const QString decoded = decoder.decode(QByteArrayView(&c, 1));
        decoder.resetState();
        charset.characters[static_cast<std::size_t>(byte)] =
            decoded.size() == 1 ? decoded.front().unicode() : u'\uFFFD';
    }
    charsets_.push_back(charset);
    return static_cast<std::uint16_t>(charsets_.size() - 1);
}

void PaneText::Reserve(std::size_t bytes)
{
    bytes_.reserve(bytes_.size() + bytes);
}

std::size_t PaneText::Room()
{
    const std::uint64_t used = bytes_.size() - paragraphs_.back().start;
    if (used < kMaxParagraphBytes) return kMaxParagraphBytes - used;
    // Too long: the text goes on in a paragraph of its own with the same alignment.
    const std::uint8_t alignment = paragraphs_.back().alignment;
    EndParagraph();
    paragraphs_.back().alignment = alignment;
    return kMaxParagraphBytes;
}

void PaneText::OpenRun(std::uint16_t style, std::uint16_t charset)
{
    const Paragraph& paragraph = paragraphs_.back();
    const auto at = static_cast<std::uint32_t>(bytes_.size() - paragraph.start);
    if (runs_.size() > paragraph.firstRun) {
        StoredRun& last = runs_.back();
        if (last.style == style && last.charset == charset) return;
        if (last.at == at) {  // it holds nothing yet
            last.style = style;
            last.charset = charset;
            return;
        }
    }
    runs_.push_back({at, style, charset});
}

void PaneText::Append(std::string_view bytes, std::uint16_t style, std::uint16_t charset)
{
    if (charset >= charsets_.size()) charset = kLatin1;
    while (!bytes.empty()) {
        const std::size_t take = std::min(Room(), bytes.size());
        OpenRun(style, charset);
        bytes_.insert(bytes_.end(), bytes.data(), bytes.data() + take);
        bytes.remove_prefix(take);
    }
}

void PaneText::Append(QStringView text, std::uint16_t style)
{
    while (!text.isEmpty()) {
        auto take = std::min<qsizetype>(static_cast<qsizetype>(Room() / 2), text.size());
        // A surrogate pair stays in one paragraph.
        if (take < text.size() && take > 1 && text[take - 1].isHighSurrogate()) --take;
        if (take == 0) {
            EndParagraph();
            continue;
        }
        OpenRun(style, kUtf16);
        const auto* units = reinterpret_cast<const char*>(text.utf16());
        bytes_.insert(bytes_.end(), units, units + take * 2);
        text = text.sliced(take);
    }
}

void PaneText::SetAlignment(Qt::Alignment alignment)
{
    paragraphs_.back().alignment = static_cast<std::uint8_t>(alignment & Qt::AlignHorizontal_Mask);
}

void PaneText::EndParagraph()
{
    paragraphs_.push_back({bytes_.size(), static_cast<std::uint32_t>(runs_.size()),
                           static_cast<std::uint8_t>(Qt::AlignLeft)});
}

std::uint64_t PaneText::End(std::size_t paragraph) const
{
    return paragraph + 1 < paragraphs_.size() ? paragraphs_[paragraph + 1].start : bytes_.size();
}

std::uint32_t PaneText::RunEnd(std::size_t paragraph) const
{
    return paragraph + 1 < paragraphs_.size() ? paragraphs_[paragraph + 1].firstRun
                                              : static_cast<std::uint32_t>(runs_.size());
}

int PaneText::Length(std::size_t paragraph) const
{
    const Paragraph& p = paragraphs_[paragraph];
    const std::uint64_t bytes = End(paragraph) - p.start;
    std::uint64_t wide = 0;  // bytes of UTF-16 runs, two a character
    const std::uint32_t end = RunEnd(paragraph);
    for (std::uint32_t r = p.firstRun; r < end; ++r) {
        if (runs_[r].charset != kUtf16) continue;
        const std::uint64_t to = r + 1 < end ? runs_[r + 1].at : bytes;
        wide += to - runs_[r].at;
    }
    return static_cast<int>(bytes - wide / 2);
}

QString PaneText::Text(std::size_t paragraph) const
{
    const Paragraph& p = paragraphs_[paragraph];
    const std::uint64_t bytes = End(paragraph) - p.start;
    QString text(Length(paragraph), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const char* in = bytes_.data() + p.start;
    const std::uint32_t end = RunEnd(paragraph);
    for (std::uint32_t r = p.firstRun; r < end; ++r) {
        const std::uint64_t from = runs_[r].at;
        const std::uint64_t to = r + 1 < end ? runs_[r + 1].at : bytes;
        if (runs_[r].charset == kUtf16) {
            std::memcpy(out, in + from, to - from);
            out += (to - from) / 2;
        } else {
            const auto& characters = charsets_[runs_[r].charset].characters;
            for (std::uint64_t i = from; i < to; ++i)
                *out++ = characters[static_cast<std::uint8_t>(in[i])];
        }
    }
    return text;
}

std::vector<PaneText::Run> PaneText::Runs(std::size_t paragraph) const
{
    std::vector<Run> runs;
    const Paragraph& p = paragraphs_[paragraph];
    const std::uint64_t bytes = End(paragraph) - p.start;
    const std::uint32_t end = RunEnd(paragraph);
    int at = 0;
    for (std::uint32_t r = p.firstRun; r < end; ++r) {
        const std::uint64_t to = r + 1 < end ? runs_[r + 1].at : bytes;
        const auto length = static_cast<int>(runs_[r].charset == kUtf16 ? (to - runs_[r].at) / 2
                                                                        : to - runs_[r].at);
        if (length == 0) continue;
        if (!runs.empty() && runs.back().style == runs_[r].style)
            runs.back().length += length;
        else
            runs.push_back({at, length, runs_[r].style});
        at += length;
    }
    return runs;
}

Qt::Alignment PaneText::Alignment(std::size_t paragraph) const
{
    return Qt::Alignment(paragraphs_[paragraph].alignment);
}

QString PaneText::Range(std::size_t first, int from, std::size_t last, int to) const
{
    QString text;
    for (std::size_t p = first; p <= last && p < paragraphs_.size(); ++p) {
        const QString whole = Text(p);
        const int start = p == first ? std::clamp(from, 0, int(whole.size())) : 0;
        const int end = p == last ? std::clamp(to, start, int(whole.size())) : int(whole.size());
        text += QStringView(whole).sliced(start, end - start);
        if (p != last) text += QLatin1Char('\n');
    }
    return text;
}

QString PaneText::PlainText() const
{
    const std::size_t last = paragraphs_.size() - 1;
    return Range(0, 0, last, Length(last));
}

std::size_t PaneText::MemoryUse() const
{
    return bytes_.capacity() + paragraphs_.capacity() * sizeof(Paragraph) +
           runs_.capacity() * sizeof(StoredRun) + styles_.capacity() * sizeof(Style) +
           charsets_.capacity() * sizeof(Charset);
}

}  // namespace acip
