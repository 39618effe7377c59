#pragma once

// The text that a pane shows: paragraphs of runs, each run in a style (font, size, bold, italic,
// underline), kept compactly so that a document of any size fits in a small multiple of its own
// size. Text in an 8-bit character set is kept as its bytes, one a character, and turned into
// characters only for the paragraphs that are laid out; other text (\uN characters, multi-byte
// character sets) is kept as UTF-16. A paragraph is cut after kMaxParagraphBytes bytes, so that
// laying out one never takes more than a moment, whatever the file (one without line ends
// included).
//
// There is always at least one paragraph: the last one, which text is appended to.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>
#include <Qt>

namespace acip {

class PaneText {
public:
    // How a run is set. An empty family, or a size of 0, is the pane's own.
    struct Style {
        QString family;
        int halfPoints = 0;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool operator==(const Style&) const = default;
    };
    // A run of a paragraph, in characters.
    struct Run {
        int start = 0;
        int length = 0;
        std::uint16_t style = 0;
    };

    static constexpr std::size_t kMaxParagraphBytes = 64 * 1024;
    // Style 0 is the pane's font, charset 0 is Latin-1 (one character a byte, as plain text is
    // shown).
    static constexpr std::uint16_t kPaneStyle = 0;
    static constexpr std::uint16_t kLatin1 = 0;

    PaneText();

    // Building, always at the end of the last paragraph.
    std::uint16_t AddStyle(const Style& style);  // the same number for the same style
    // A character set in which every byte is one character, by its codec name ("macintosh").
    std::uint16_t AddCharset(const QByteArray& name);
    // Room for the bytes of a file of that size, so that reading it grows nothing.
    void Reserve(std::size_t bytes);
    void Append(std::string_view bytes, std::uint16_t style, std::uint16_t charset);
    void Append(QStringView text, std::uint16_t style);
    void SetAlignment(Qt::Alignment alignment);  // of the last paragraph
    void EndParagraph();

    // Reading.
    std::size_t ParagraphCount() const { return paragraphs_.size(); }
    QString Text(std::size_t paragraph) const;
    int Length(std::size_t paragraph) const;  // characters
    std::vector<Run> Runs(std::size_t paragraph) const;
    Qt::Alignment Alignment(std::size_t paragraph) const;
    const Style& StyleOf(std::uint16_t style) const { return styles_[style]; }
    std::size_t StyleCount() const { return styles_.size(); }
    // Paragraphs from first to last with "\n" between them; from/to cut the first and the last.
    QString Range(std::size_t first, int from, std::size_t last, int to) const;
    QString PlainText() const;
    // What the text holds in memory, in bytes.
    std::size_t MemoryUse() const;

private:
    static constexpr std::uint16_t kUtf16 = 0xFFFF;  // a run kept as UTF-16 units
    struct Paragraph {
        std::uint64_t start;     // of its bytes in bytes_
        std::uint32_t firstRun;  // in runs_
        std::uint8_t alignment;  // Qt::Alignment's horizontal flags, as stored
    };
    struct StoredRun {
        std::uint32_t at;  // byte offset in the paragraph
        std::uint16_t style;
        std::uint16_t charset;
    };
    struct Charset {
        QByteArray name;
        std::array<char16_t, 256> characters;
    };

    // The bytes of paragraph and where they end.
    std::uint64_t End(std::size_t paragraph) const;
    std::uint32_t RunEnd(std::size_t paragraph) const;
    void OpenRun(std::uint16_t style, std::uint16_t charset);
    // Cuts the last paragraph when bytes more would make it too long; returns how many of them
    // still fit into it.
    std::size_t Room();

    std::vector<char> bytes_;
    std::vector<Paragraph> paragraphs_;
    std::vector<StoredRun> runs_;
    std::vector<Style> styles_;
    std::vector<Charset> charsets_;
};

}  // namespace acip
