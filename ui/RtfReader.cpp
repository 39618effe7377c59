#include "ui/RtfReader.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include <QStringDecoder>

#include "rtf/RtfTokenizer.h"
#include "ui/PaneText.h"

namespace acip {

namespace {

constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276;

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

enum class Destination { Text, FontTable };

struct State {
    Destination destination = Destination::Text;
    int font = -1;  // number in the font table; -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment alignment = Qt::AlignLeft;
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

// Character sets in which one character may take more than one byte: their bytes are decoded
// only once a control word ends the text, so that no character is cut.
bool IsMultiByte(const QByteArray& charset)
{
    return charset == "Shift_JIS" || charset == "GBK" || charset == "windows-949" ||
           charset == "Big5" || charset == "UTF-8";
}

}  // namespace

class RtfDocumentReader::Reader {
public:
    explicit Reader(PaneText& text) : text_(text) {}

    // Reads the tokens of piece, and writes what they hold into the text.
    void Read(std::string_view piece)
    {
        tokenizer_.Feed(piece);
        Tokens();
        // The text read so far shows, but for bytes of a character that the next piece may end.
        if (!IsMultiByte(CurrentCharset())) Flush();
    }

    void Finish()
    {
        tokenizer_.Finish();
        Tokens();
        Flush();
    }

private:
    void Tokens()
    {
        using Kind = RtfToken::Kind;
        for (RtfToken token; tokenizer_.Next(token);) {
            switch (token.kind) {
            case Kind::GroupOpen: OpenGroup(); break;
            case Kind::GroupClose: CloseGroup(); break;
            case Kind::Word: Word(token.text, token.hasParameter, token.parameter); break;
            case Kind::Symbol: Symbol(token.byte); break;
            case Kind::Text: TextBytes(token.text); break;
            case Kind::Hex:
                AddBytes(std::string_view(reinterpret_cast<const char*>(&token.byte), 1));
                break;
            case Kind::Unicode: AppendChar(token.unit); break;
            case Kind::Binary: break;  // data, in every destination
            }
        }
    }

    void OpenGroup()
    {
        Flush();
        stack_.push_back(state_);
    }

    void CloseGroup()
    {
        Flush();
        if (state_.destination == Destination::FontTable) FinishFontEntry();
        state_ = stack_.back();  // the tokenizer gives no brace that closes nothing
        stack_.pop_back();
    }

    void Word(std::string_view word, bool hasParameter, long parameter)
    {
        Flush();
        if (word == "fonttbl") {
            state_.destination = Destination::FontTable;
            return;
        }
        if (IsDestinationWithoutText(word)) {
            tokenizer_.SkipGroup();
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
        switch (c) {
        case '*':
            Flush();
            tokenizer_.SkipGroup();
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

    // Raw text bytes: tabs and printable bytes are text; other control bytes carry nothing in
    // RTF text. In the font table a ";" ends the entry.
    void TextBytes(std::string_view bytes)
    {
        while (!bytes.empty()) {
            std::size_t n = 0;
            while (n < bytes.size() && IsTextByte(static_cast<std::uint8_t>(bytes[n])) &&
                   !(bytes[n] == ';' && state_.destination == Destination::FontTable))
                ++n;
            AddBytes(bytes.substr(0, n));
            if (n == bytes.size()) return;
            if (bytes[n] == ';' && state_.destination == Destination::FontTable) FinishFontEntry();
            bytes.remove_prefix(n + 1);
        }
    }

    static bool IsTextByte(std::uint8_t c) { return c >= 0x20 || c == '\t'; }

    void AddBytes(std::string_view bytes)
    {
        if (bytes.empty()) return;
        if (state_.destination == Destination::FontTable) {
            fontName_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
            return;
        }
        if (state_.destination != Destination::Text) return;
        const QByteArray& charset = CurrentCharset();
        if (IsMultiByte(charset)) {
            pending_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
            return;
        }
        WriteAlignment();
        text_.Append(bytes, Style(), CharsetIndex(charset));
    }

    void AppendChar(char16_t c)
    {
        if (state_.destination != Destination::Text) return;
        Flush();
        WriteAlignment();
        text_.Append(QStringView(&c, 1), Style());
    }

    void FinishFontEntry()
    {
        const QString name = Decode(fontName_, charset_).trimmed();
        fontName_.clear();
        if (fontEntry_ >= 0 && !name.isEmpty()) fonts_[fontEntry_].name = name;
        fontEntry_ = -1;
    }

    int CurrentFont() const { return state_.font < 0 ? defaultFont_ : state_.font; }

    const QByteArray& CurrentCharset() const
    {
        const auto font = fonts_.find(CurrentFont());
        return font != fonts_.end() && !font->second.charset.isEmpty() ? font->second.charset
                                                                       : charset_;
    }

    std::uint16_t CharsetIndex(const QByteArray& charset)
    {
        if (charset != charsetName_) {
            charsetName_ = charset;
            charsetIndex_ = text_.AddCharset(charset);
        }
        return charsetIndex_;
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

    // Writes the bytes of a multi-byte character set read so far, decoded together so that
    // every code is whole, in the style that was in force while they were read.
    void Flush()
    {
        if (pending_.isEmpty()) return;
        const QString decoded = Decode(pending_, CurrentCharset());
        pending_.clear();
        if (decoded.isEmpty()) return;
        WriteAlignment();
        text_.Append(decoded, Style());
    }

    // A paragraph takes the alignment in force at its \par, or else at its last text.
    void WriteAlignment() { text_.SetAlignment(state_.alignment); }

    void NewParagraph()
    {
        Flush();
        WriteAlignment();
        text_.EndParagraph();
    }

    // The style of the text being read; looked up anew only when the state that it comes from
    // changes.
    std::uint16_t Style()
    {
        const StyleKey key{CurrentFont(), state_.halfPoints, state_.bold, state_.italic,
                           state_.underline};
        if (!(key == styleKey_)) {
            styleKey_ = key;
            PaneText::Style style;
            const auto font = fonts_.find(key.font);
            if (font != fonts_.end()) style.family = font->second.name;
            style.halfPoints = key.halfPoints;
            style.bold = key.bold;
            style.italic = key.italic;
            style.underline = key.underline;
            style_ = text_.AddStyle(style);
        }
        return style_;
    }

    struct StyleKey {
        int font = -2;
        int halfPoints = 0;
        bool bold = false, italic = false, underline = false;
        bool operator==(const StyleKey&) const = default;
    };

    PaneText& text_;
    RtfTokenizer tokenizer_;
    StyleKey styleKey_;  // what style_ was looked up for
    std::uint16_t style_ = PaneText::kPaneStyle;
    QByteArray charsetName_;  // what charsetIndex_ was looked up for
    std::uint16_t charsetIndex_ = PaneText::kLatin1;

    State state_;
    std::vector<State> stack_;

    QByteArray charset_ = "windows-1252";
    int defaultFont_ = 0;
    std::map<int, Font> fonts_;
    int fontEntry_ = -1;  // the font table entry being read
    QByteArray fontName_;

    QByteArray pending_;  // text bytes of a multi-byte character set, not yet decoded
    std::map<QByteArray, std::unique_ptr<QStringDecoder>> decoders_;
};

RtfDocumentReader::RtfDocumentReader(PaneText& text) : reader_(std::make_unique<Reader>(text)) {}

RtfDocumentReader::~RtfDocumentReader() = default;

void RtfDocumentReader::Read(std::string_view piece)
{
    reader_->Read(piece);
}

void RtfDocumentReader::Finish()
{
    reader_->Finish();
}

bool IsRtf(std::string_view bytes)
{
    return bytes.substr(0, 5) == "{\\rtf";
}

void ReadRtf(std::string_view bytes, PaneText& text)
{
    RtfDocumentReader reader(text);
    reader.Read(bytes);
    reader.Finish();
}

}  // namespace acip
