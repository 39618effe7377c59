#include "ui/RtfReader.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace acip {

namespace {

// Groups nested deeper than this are skipped whole, so that a hostile document can't make the
// state stack grow without bound.
constexpr std::size_t kMaxDepth = 1000;
constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276;
constexpr int kMaxUnicodeSkip = 16;

// Destinations that hold no body text.
constexpr std::string_view kSkippedDestinations[] = {
    "annotation",
    "atnid",
    "atnauthor",
    "author",
    "bkmkend",
    "bkmkstart",
    "buptim",
    "colortbl",
    "comment",
    "creatim",
    "datastore",
    "doccomm",
    "docvar",
    "falt",
    "filetbl",
    "fldinst",
    "footer",
    "footerf",
    "footerl",
    "footerr",
    "footnote",
    "header",
    "headerf",
    "headerl",
    "headerr",
    "info",
    "keywords",
    "latentstyles",
    "listoverridetable",
    "listtable",
    "nonshppict",
    "object",
    "operator",
    "panose",
    "pgdsctbl",
    "pict",
    "printim",
    "private",
    "revtbl",
    "revtim",
    "rsidtbl",
    "stylesheet",
    "themedata",
    "userprops",
};

// Control words that stand for one character.
struct NamedChar {
    std::string_view word;
    char16_t ch;
};
constexpr NamedChar kNamedChars[] = {
    {"bullet", u'\u2022'}, {"cell", u'\t'},        {"emdash", u'\u2014'},    {"emspace", u'\u2003'},
    {"endash", u'\u2013'}, {"enspace", u'\u2002'}, {"ldblquote", u'\u201C'}, {"line", u'\u2028'},
    {"lquote", u'\u2018'}, {"qmspace", u'\u2005'}, {"rdblquote", u'\u201D'}, {"rquote", u'\u2019'},
    {"tab", u'\t'},
};

enum class Destination { Text, FontTable, Skip };

struct State {
    Destination destination = Destination::Text;
    int font = -1;  // number in the font table; -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    int unicodeSkip = 1;  // \ucN: fallback units after each \uN
};

struct Font {
    QString name;
    QByteArray charset;  // decoder name; empty: the document's character set
};

// The character set of \ansicpgN.
QByteArray CodePageCharset(long page)
{
    switch (page) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 10000: return "macintosh";
    case 65001: return "UTF-8";
    default: return "windows-" + QByteArray::number(static_cast<qlonglong>(page));
    }
}

// The character set of \fcharsetN; empty for the document's own.
QByteArray FontCharset(long fcharset)
{
    switch (fcharset) {
    case 0: return "windows-1252";
    case 2: return "ISO-8859-1";  // symbol fonts: each byte is the glyph's code
    case 77: return "macintosh";
    case 128: return "Shift_JIS";
    case 129: return "windows-949";
    case 134: return "GBK";
    case 136: return "Big5";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    case 255: return "IBM437";
    default: return {};
    }
}

bool IsLetter(std::uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

int HexValue(std::uint8_t c)
{
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    Reader(std::string_view bytes, QTextDocument& document) : in_(bytes), cursor_(&document) {}

    void Run()
    {
        while (pos_ < in_.size()) {
            const std::uint8_t c = Byte(pos_++);
            if (overflow_ > 0) {
                SkipOverflow(c);
                continue;
            }
            switch (c) {
            case '{': OpenGroup(); break;
            case '}': CloseGroup(); break;
            case '\\': Control(); break;
            case '\r':
            case '\n': break;
            default: TextByte(c); break;
            }
        }
        Flush();
    }

private:
    std::uint8_t Byte(std::size_t at) const { return static_cast<std::uint8_t>(in_[at]); }

    // Inside a group that is nested too deeply: only its braces count.
    void SkipOverflow(std::uint8_t c)
    {
        if (c == '{')
            ++overflow_;
        else if (c == '}')
            --overflow_;
        else if (c == '\\' && pos_ < in_.size())
            ++pos_;
    }

    void OpenGroup()
    {
        Flush();
        skipLeft_ = 0;
        if (stack_.size() >= kMaxDepth) {
            overflow_ = 1;
            return;
        }
        stack_.push_back(state_);
    }

    void CloseGroup()
    {
        Flush();
        skipLeft_ = 0;
        if (state_.destination == Destination::FontTable) FinishFontEntry();
        if (stack_.empty()) return;  // a brace that closes nothing
        state_ = stack_.back();
        stack_.pop_back();
    }

    // After a backslash: a control word with its optional parameter, or a control symbol.
    void Control()
    {
        if (pos_ >= in_.size()) return;
        const std::uint8_t first = Byte(pos_);
        if (!IsLetter(first)) {
            ++pos_;
            Symbol(first);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(Byte(pos_))) ++pos_;
        const std::string_view word = in_.substr(start, std::min<std::size_t>(pos_ - start, 32));

        bool negative = false;
        if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsDigit(Byte(pos_ + 1))) {
            negative = true;
            ++pos_;
        }
        bool hasParameter = false;
        long parameter = 0;
        while (pos_ < in_.size() && IsDigit(Byte(pos_))) {
            hasParameter = true;
            if (parameter < 100'000'000) parameter = parameter * 10 + (Byte(pos_) - '0');
            ++pos_;
        }
        if (negative) parameter = -parameter;
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
        Word(word, hasParameter, parameter);
    }

    void Word(std::string_view word, bool hasParameter, long parameter)
    {
        if (word == "bin") {
            // Binary data: skipped in every destination.
            if (parameter > 0)
                pos_ += std::min(static_cast<std::size_t>(parameter), in_.size() - pos_);
            return;
        }
        if (skipLeft_ > 0) {
            --skipLeft_;
            return;
        }
        Flush();
        if (state_.destination == Destination::Skip) return;
        if (word == "fonttbl") {
            state_.destination = Destination::FontTable;
            return;
        }
        if (std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
            std::end(kSkippedDestinations)) {
            state_.destination = Destination::Skip;
            return;
        }
        if (state_.destination == Destination::FontTable) {
            FontTableWord(word, parameter);
            return;
        }
        TextWord(word, hasParameter, parameter);
    }

    void FontTableWord(std::string_view word, long parameter)
    {
        if (word == "f") {
            FinishFontEntry();
            fontEntry_ = static_cast<int>(parameter);
            fonts_[fontEntry_];
        } else if (word == "fcharset" && fontEntry_ >= 0) {
            fonts_[fontEntry_].charset = FontCharset(parameter);
        }
    }

    void TextWord(std::string_view word, bool hasParameter, long parameter)
    {
        const bool on = !hasParameter || parameter != 0;
        if (word == "par" || word == "sect" || word == "page" || word == "row") {
            NewParagraph();
        } else if (word == "u") {
            if (hasParameter) Unicode(parameter);
        } else if (word == "uc") {
            state_.unicodeSkip = static_cast<int>(std::clamp(parameter, 0L, long{kMaxUnicodeSkip}));
        } else if (word == "f") {
            state_.font = static_cast<int>(parameter);
        } else if (word == "fs") {
            state_.halfPoints = parameter > 0
                                    ? static_cast<int>(std::min(parameter, long{kMaxHalfPoints}))
                                    : kDefaultHalfPoints;
        } else if (word == "b") {
            state_.bold = on;
        } else if (word == "i") {
            state_.italic = on;
        } else if (word == "ul") {
            state_.underline = on;
        } else if (word == "ulnone") {
            state_.underline = false;
        } else if (word == "plain") {
            const State reset;
            state_.font = reset.font;
            state_.halfPoints = reset.halfPoints;
            state_.bold = reset.bold;
            state_.italic = reset.italic;
            state_.underline = reset.underline;
        } else if (word == "pard") {
            state_.alignment = Qt::AlignLeft;
        } else if (word == "ql") {
            state_.alignment = Qt::AlignLeft;
        } else if (word == "qc") {
            state_.alignment = Qt::AlignHCenter;
        } else if (word == "qr") {
            state_.alignment = Qt::AlignRight;
        } else if (word == "qj") {
            state_.alignment = Qt::AlignJustify;
        } else if (word == "deff") {
            defaultFont_ = static_cast<int>(parameter);
        } else if (word == "ansi") {
            charset_ = "windows-1252";
        } else if (word == "mac") {
            charset_ = "macintosh";
        } else if (word == "pc") {
            charset_ = "IBM437";
        } else if (word == "pca") {
            charset_ = "IBM850";
        } else if (word == "ansicpg" && parameter > 0) {
            charset_ = CodePageCharset(parameter);
        } else {
            const auto named = std::find_if(std::begin(kNamedChars), std::end(kNamedChars),
                                            [word](const NamedChar& n) { return n.word == word; });
            if (named != std::end(kNamedChars)) AppendChar(named->ch);
        }
    }

    void Symbol(std::uint8_t c)
    {
        if (c == '\'') {
            Hex();
            return;
        }
        if (skipLeft_ > 0) {
            --skipLeft_;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}': TextByte(c); break;
        case '*':
            Flush();
            state_.destination = Destination::Skip;
            break;
        case '~': AppendChar(u'\u00A0'); break;
        case '_': AppendChar(u'\u2011'); break;
        case '\r':
        case '\n':
            Flush();
            if (state_.destination == Destination::Text) NewParagraph();
            break;
        default: break;  // \- (optional hyphen), \| \: and unknown symbols show nothing
        }
    }

    // \'hh: one byte given in hex; a broken hex pair gives nothing.
    void Hex()
    {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            const int digit = pos_ < in_.size() ? HexValue(Byte(pos_)) : -1;
            if (digit < 0) return;
            value = value * 16 + digit;
            ++pos_;
        }
        if (skipLeft_ > 0) {
            --skipLeft_;
            return;
        }
        AddByte(static_cast<std::uint8_t>(value));
    }

    void TextByte(std::uint8_t c)
    {
        if (skipLeft_ > 0) {
            --skipLeft_;
            return;
        }
        if (c == '\t') {
            AppendChar(u'\t');
            return;
        }
        if (c < 0x20) return;  // other control bytes carry nothing in RTF text
        if (state_.destination == Destination::FontTable && c == ';') {
            FinishFontEntry();
            return;
        }
        AddByte(c);
    }

    void AddByte(std::uint8_t c)
    {
        if (state_.destination == Destination::Text)
            pending_ += static_cast<char>(c);
        else if (state_.destination == Destination::FontTable)
            fontName_ += static_cast<char>(c);
    }

    void Unicode(long value)
    {
        // The parameter is a signed 16-bit number; surrogate pairs come as two \u words.
        AppendChar(static_cast<char16_t>(value < 0 ? value + 65536 : value));
        skipLeft_ = state_.unicodeSkip;
    }

    void AppendChar(char16_t c)
    {
        if (state_.destination != Destination::Text) return;
        DecodePending();
        run_ += QChar(c);
    }

    void FinishFontEntry()
    {
        const QString name = Decode(fontName_, charset_).trimmed();
        fontName_.clear();
        if (fontEntry_ >= 0 && !name.isEmpty()) fonts_[fontEntry_].name = name;
        fontEntry_ = -1;
    }

    int CurrentFont() const { return state_.font < 0 ? defaultFont_ : state_.font; }

    QByteArray CurrentCharset() const
    {
        const auto font = fonts_.find(CurrentFont());
        return font != fonts_.end() && !font->second.charset.isEmpty() ? font->second.charset
                                                                       : charset_;
    }

    QString Decode(const QByteArray& bytes, const QByteArray& charset)
    {
        if (bytes.isEmpty()) return {};
        auto& decoder = decoders_[charset];
        if (!decoder) decoder = std::make_unique<QStringDecoder>(charset.constData());
        if (!decoder->isValid()) return QString::fromLatin1(bytes);
        QString text = decoder->decode(bytes);
        decoder->resetState();
        return text;
    }

    // Bytes are decoded together, so that a character set with multi-byte codes gets whole codes.
    void DecodePending()
    {
        run_ += Decode(pending_, CurrentCharset());
        pending_.clear();
    }

    QTextCharFormat CurrentFormat() const
    {
        QTextCharFormat format;
        const auto font = fonts_.find(CurrentFont());
        if (font != fonts_.end() && !font->second.name.isEmpty())
            format.setFontFamilies({font->second.name});
        format.setFontPointSize(state_.halfPoints / 2.0);
        format.setFontWeight(state_.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(state_.italic);
        format.setFontUnderline(state_.underline);
        return format;
    }

    // Writes the text read so far in the format that was in force while it was read.
    void Flush()
    {
        DecodePending();
        if (run_.isEmpty()) return;
        // A paragraph takes the alignment in force at its \par, or else at its last text.
        ApplyAlignment();
        cursor_.insertText(run_, CurrentFormat());
        run_.clear();
    }

    void ApplyAlignment()
    {
        QTextBlockFormat format = cursor_.blockFormat();
        format.setAlignment(state_.alignment);
        cursor_.setBlockFormat(format);
    }

    void NewParagraph()
    {
        Flush();
        ApplyAlignment();
        cursor_.insertBlock(QTextBlockFormat(), CurrentFormat());
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    QTextCursor cursor_;

    State state_;
    std::vector<State> stack_;
    int overflow_ = 0;  // depth inside a group nested too deeply
    int skipLeft_ = 0;  // fallback units after \uN still to skip

    QByteArray charset_ = "windows-1252";
    int defaultFont_ = 0;
    std::map<int, Font> fonts_;
    int fontEntry_ = -1;  // the font table entry being read
    QByteArray fontName_;

    QByteArray pending_;  // text bytes not yet decoded
    QString run_;         // text not yet written
    std::map<QByteArray, std::unique_ptr<QStringDecoder>> decoders_;
};

}  // namespace

bool IsRtf(std::string_view bytes)
{
    return bytes.substr(0, 5) == "{\\rtf";
}

void ReadRtf(std::string_view bytes, QTextDocument& document)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    {
        Reader reader(bytes, document);
        QTextCursor batch(&document);
        batch.beginEditBlock();
        reader.Run();
        batch.endEditBlock();
    }
    document.setUndoRedoEnabled(undo);
}

}  // namespace acip
