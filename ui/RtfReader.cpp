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

#include "rtf/RtfTokenizer.h"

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
    explicit Reader(QTextDocument& document) : cursor_(&document)
    {
        cursor_.movePosition(QTextCursor::End);
    }

    // Reads the tokens of piece, and writes what they hold into the document.
    void Read(std::string_view piece)
    {
        cursor_.beginEditBlock();
        tokenizer_.Feed(piece);
        Tokens();
        // The text read so far shows, but for bytes of a character that the next piece may end.
        if (!IsMultiByte(CurrentCharset())) DecodePending();
        WriteRun();
        cursor_.endEditBlock();
    }

    void Finish()
    {
        cursor_.beginEditBlock();
        tokenizer_.Finish();
        Tokens();
        Flush();
        cursor_.endEditBlock();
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
            case Kind::Text:
                for (const char c : token.text) TextByte(static_cast<std::uint8_t>(c));
                break;
            case Kind::Hex: AddByte(token.byte); break;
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

    void TextByte(std::uint8_t c)
    {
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
        WriteRun();
    }

    void WriteRun()
    {
        if (run_.isEmpty()) return;
        // A paragraph takes the alignment in force at its \par, or else at its last text.
        ApplyAlignment();
        cursor_.insertText(run_, Format());
        run_.clear();
    }

    void ApplyAlignment()
    {
        if (state_.alignment == blockAlignment_) return;
        QTextBlockFormat format = cursor_.blockFormat();
        format.setAlignment(state_.alignment);
        cursor_.setBlockFormat(format);
        blockAlignment_ = state_.alignment;
    }

    void NewParagraph()
    {
        Flush();
        ApplyAlignment();
        cursor_.insertBlock(QTextBlockFormat(), Format());
        blockAlignment_ = Qt::AlignLeft;
    }

    // The format of the text being read; made anew only when the state that it comes from changes.
    const QTextCharFormat& Format()
    {
        const FormatKey key{CurrentFont(), state_.halfPoints, state_.bold, state_.italic,
                            state_.underline};
        if (!(key == formatKey_)) {
            formatKey_ = key;
            format_ = CurrentFormat();
        }
        return format_;
    }

    struct FormatKey {
        int font = -2;
        int halfPoints = 0;
        bool bold = false, italic = false, underline = false;
        bool operator==(const FormatKey&) const = default;
    };

    RtfTokenizer tokenizer_;
    QTextCursor cursor_;
    Qt::Alignment blockAlignment_ = Qt::AlignLeft;  // of the paragraph being written
    FormatKey formatKey_;                           // what format_ was made for
    QTextCharFormat format_;

    State state_;
    std::vector<State> stack_;

    QByteArray charset_ = "windows-1252";
    int defaultFont_ = 0;
    std::map<int, Font> fonts_;
    int fontEntry_ = -1;  // the font table entry being read
    QByteArray fontName_;

    QByteArray pending_;  // text bytes not yet decoded
    QString run_;         // text not yet written
    std::map<QByteArray, std::unique_ptr<QStringDecoder>> decoders_;
};

RtfDocumentReader::RtfDocumentReader(QTextDocument& document)
    : reader_(std::make_unique<Reader>(document))
{
}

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

void ReadRtf(std::string_view bytes, QTextDocument& document)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    RtfDocumentReader reader(document);
    reader.Read(bytes);
    reader.Finish();
    document.setUndoRedoEnabled(undo);
}

}  // namespace acip
