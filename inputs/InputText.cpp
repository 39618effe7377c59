#include "inputs/InputText.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include <zlib.h>

#include "platform/FileStream.h"
#include "translit/Translit.h"

namespace acip {

namespace {

void AppendUtf8(std::uint32_t cp, std::string& out)
{
    char bytes[4];
    out.append(bytes, Utf8(cp, bytes));
}

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::string_view kUnicodeTibetan = "Unicode Tibetan (UTF-8)";

// The signatures of formats that an input may be mistaken for, at its start.
struct Signature {
    std::string_view bytes;
    const char* what;
};
constexpr Signature kSignatures[] = {
    {"\x1f\x8b", "gzip-compressed data"},
    {"\x1f\x9d", "compress-compressed data (.Z)"},
    {"\xfd\x37\x7a\x58\x5a\x00", "xz-compressed data"},
    {"\x28\xb5\x2f\xfd", "zstd-compressed data"},
    {"\x04\x22\x4d\x18", "lz4-compressed data"},
    {"LZIP\x01", "lzip-compressed data"},
    {"7z\xbc\xaf\x27\x1c", "a 7-Zip archive"},
    {"PK\x03\x04", "a zip archive"},
    {"Rar!\x1a\x07", "a RAR archive"},
    {"{\\rtf", "an RTF document"},
    {"%PDF-", "a PDF document"},
};

bool IsBzip2(std::string_view head)
{
    // "BZh", the block size 1 to 9, then the magic of a block or of the end of the stream.
    return head.size() >= 10 && head.starts_with("BZh") && head[3] >= '1' && head[3] <= '9' &&
           (head.substr(4, 6) == "1AY&SY" || head.substr(4, 6) == "\x17\x72\x45\x38\x50\x90");
}

}  // namespace

TextCoding CodingOf(std::string_view head)
{
    if (head.starts_with("\xef\xbb\xbf")) return TextCoding::Utf8Bom;
    if (head.starts_with("\xff\xfe")) return TextCoding::Utf16Le;
    if (head.starts_with("\xfe\xff")) return TextCoding::Utf16Be;
    return TextCoding::Plain;
}

std::string LooksLike(std::string_view head)
{
    for (const Signature& signature : kSignatures)
        if (head.starts_with(signature.bytes)) return signature.what;
    if (IsBzip2(head)) return "bzip2-compressed data";

    std::size_t nulEven = 0, nulOdd = 0, outside = 0, tibetan = 0, otherUnicode = 0;
    for (std::size_t i = 0; i < head.size();) {
        const auto b = static_cast<std::uint8_t>(head[i]);
        if (b >= 0x20 && b < 0x7F) {  // printable ASCII, nearly every byte of ACIP text
            ++i;
            continue;
        }
        if (b == 0) {
            ++(i % 2 == 0 ? nulEven : nulOdd);
        } else if (b >= 0x80) {
            const Utf8Char c = Utf8At(head.substr(i));
            if (c.length == 0) {
                ++outside;
            } else {
                // A character cut by the end of the head is counted, as no Tibetan.
                (!c.cut && c.cp >= 0x0F00 && c.cp <= 0x0FFF ? tibetan : otherUnicode) += c.length;
                i += c.length;
                continue;
            }
        } else if ((b < 32 && b != '\t' && b != '\n' && b != '\f' && b != '\r') || b == 127) {
            ++outside;
        }
        ++i;
    }
    const std::size_t n = head.size();
    const std::size_t nul = nulEven + nulOdd;
    // UTF-16 of mostly ASCII text has a NUL in every other byte, on the same side.
    if (n >= 4 && nul * 3 >= n && std::min(nulEven, nulOdd) * 10 <= std::max(nulEven, nulOdd))
        return "UTF-16 text without a byte-order mark";
    if (nul > 0) return "binary data (it holds NUL bytes)";
    if (tibetan * 4 >= n && tibetan > 0) return std::string(kUnicodeTibetan);
    if ((tibetan + otherUnicode) * 2 > n && outside * 10 < n)
        return "Unicode text (UTF-8), not ASCII";
    if ((outside + tibetan + otherUnicode) * 2 > n)
        return "binary data (most of its bytes are outside printable ASCII)";
    return {};
}

void TextDecoder::Decode(std::string_view bytes, std::string& out)
{
    if (!started_) {
        started_ = true;
        markLeft_ = coding_ == TextCoding::Utf8Bom ? 3 : coding_ == TextCoding::Plain ? 0 : 2;
    }
    const std::size_t skip = std::min(markLeft_, bytes.size());
    markLeft_ -= skip;
    bytes.remove_prefix(skip);
    if (coding_ == TextCoding::Plain || coding_ == TextCoding::Utf8Bom) {
        out.append(bytes);
        return;
    }
    const bool little = coding_ == TextCoding::Utf16Le;
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (oddByte_ < 0) {
            oddByte_ = b;
            continue;
        }
        const auto first = static_cast<std::uint8_t>(oddByte_);
        oddByte_ = -1;
        Unit(static_cast<std::uint16_t>(little ? first | (b << 8) : (first << 8) | b), out);
    }
}

void TextDecoder::Unit(std::uint16_t unit, std::string& out)
{
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (low && highHalf_ != 0) {
        AppendUtf8(0x10000 + ((highHalf_ - 0xD800u) << 10) + (unit - 0xDC00u), out);
        highHalf_ = 0;
        return;
    }
    if (highHalf_ != 0) AppendUtf8(kReplacement, out);  // a high surrogate alone
    highHalf_ = 0;
    if (high)
        highHalf_ = unit;
    else
        AppendUtf8(low ? kReplacement : unit, out);
}

void TextDecoder::Finish(std::string& out)
{
    if (oddByte_ >= 0 || highHalf_ != 0) AppendUtf8(kReplacement, out);
    oddByte_ = -1;
    highHalf_ = 0;
}

struct GzipInflater::Stream {
    z_stream z{};
    unsigned char out[64 * 1024];  // what inflate() writes, one piece at a time
    ~Stream() { inflateEnd(&z); }
};

GzipInflater::GzipInflater(std::string name) : name_(std::move(name))
{
    auto stream = std::make_unique<Stream>();
    // 16 + the largest window: gzip data only, with its header and trailer checked.
    const int result = inflateInit2(&stream->z, 16 + MAX_WBITS);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) Fail("zlib can't start");
    stream_ = std::move(stream);
}

GzipInflater::~GzipInflater() = default;

void GzipInflater::Fail(const std::string& reason) const
{
    throw InputError("cannot read '" + name_ + "': " + reason);
}

void GzipInflater::Inflate(std::string_view bytes,
                           const std::function<void(std::string_view)>& sink)
{
    z_stream& z = stream_->z;
    unsigned char* const out = stream_->out;
    constexpr std::size_t kOut = sizeof stream_->out;
    while (!bytes.empty() && !trailing_) {
        if (!inMember_) {
            // What follows a member is another one only when it begins as one.
            const bool magic = static_cast<std::uint8_t>(bytes[0]) == 0x1f &&
                               (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[1]) == 0x8b);
            if (!magic && members_ > 0) {
                trailing_ = true;
                break;
            }
            if (!magic) Fail("not in gzip format");
            inMember_ = true;
        }
        const std::size_t given = std::min<std::size_t>(bytes.size(), UINT_MAX);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(given);
        int result = Z_OK;
        do {
            z.next_out = out;
            z.avail_out = kOut;
            result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_MEM_ERROR) throw std::bad_alloc();
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                Fail(std::string("the gzip data is corrupt") +
                     (z.msg ? std::string(" (") + z.msg + ")" : ""));
            sink(std::string_view(reinterpret_cast<const char*>(out), kOut - z.avail_out));
        } while (result == Z_OK && z.avail_out == 0);
        bytes.remove_prefix(given - z.avail_in);
        if (result == Z_STREAM_END) {
            inMember_ = false;
            ++members_;
            inflateReset(&z);
        }
    }
}

void GzipInflater::Finish() const
{
    if (inMember_) Fail("the gzip data is cut short");
    if (members_ == 0) Fail("not in gzip format (it is empty)");
}

bool IsGzipName(const std::string& input)
{
    return input.size() > 3 && input.ends_with(".gz");
}

std::string DocumentBaseName(const std::string& input)
{
    return IsGzipName(input) ? input.substr(0, input.size() - 3) : input;
}

std::optional<InputForm> InputFormNamed(std::string_view name)
{
    for (const InputForm form : {InputForm::Acip, InputForm::Ewts, InputForm::Unicode})
        if (NameOf(form) == name) return form;
    return std::nullopt;
}

std::string_view NameOf(InputForm form)
{
    switch (form) {
    case InputForm::Acip: return "acip";
    case InputForm::Ewts: return "ewts";
    case InputForm::Unicode: return "unicode";
    }
    return {};
}

std::string_view TitleOf(InputForm form)
{
    switch (form) {
    case InputForm::Acip: return "ACIP";
    case InputForm::Ewts: return "EWTS";
    case InputForm::Unicode: return "Unicode Tibetan";
    }
    return {};
}

namespace {

// The capital and small Latin letters of head outside remarks ([...]) and literals ({...}),
// where either transliteration may hold any text.
struct LetterCase {
    std::size_t upper = 0, lower = 0;
    std::size_t Letters() const { return upper + lower; }
};
LetterCase LetterCaseOf(std::string_view head)
{
    LetterCase letters;
    char closing = 0;  // the bracket that ends the remark or literal the text is in
    for (const char c : head) {
        if (closing != 0) {
            if (c == closing) closing = 0;
        } else if (c == '[' || c == '{') {
            closing = c == '[' ? ']' : '}';
        } else {
            letters.upper += c >= 'A' && c <= 'Z';
            letters.lower += c >= 'a' && c <= 'z';
        }
    }
    return letters;
}

// Fewer letters than these tell nothing of a text's transliteration.
constexpr std::size_t kTellingLetters = 20;

}  // namespace

namespace {

InputForm FormOf(std::string_view looks, const LetterCase& letters)
{
    if (looks == kUnicodeTibetan) return InputForm::Unicode;
    // EWTS has capitals for a few letters and signs alone, which ACIP text spells in capitals
    // all but for i and m: a mistaken EWTS would lose the text, so only nearly all small
    // letters make one.
    if (letters.Letters() >= kTellingLetters && letters.lower * 10 >= letters.Letters() * 9)
        return InputForm::Ewts;
    return InputForm::Acip;
}

std::string LooksLikeFor(InputForm form, std::string_view head, const std::string& looks,
                         const LetterCase& letters)
{
    if (form == InputForm::Unicode) {
        if (looks == kUnicodeTibetan) return {};
        const bool anyTibetan = head.find("\xe0\xbc") != std::string_view::npos ||
                                head.find("\xe0\xbd") != std::string_view::npos ||
                                head.find("\xe0\xbe") != std::string_view::npos ||
                                head.find("\xe0\xbf") != std::string_view::npos;
        if (!looks.empty() && !anyTibetan) return looks;
        return anyTibetan || head.empty() ? std::string() : "text without Tibetan letters";
    }
    if (!looks.empty()) return looks;
    if (letters.Letters() < kTellingLetters) return {};
    if (form == InputForm::Acip && letters.lower * 4 >= letters.Letters() * 3)
        return "EWTS text (mostly small letters)";
    if (form == InputForm::Ewts && letters.upper * 4 >= letters.Letters() * 3)
        return "ACIP text (mostly capital letters)";
    return {};
}

// How a text whose first bytes are head is read: in the form given, else the one recognised
// (guessed when it is no ACIP), and what the text looks like when it looks like none of it.
struct Reading {
    InputForm form;
    bool guessed;
    std::string looksLike;
};
Reading ReadingOf(std::optional<InputForm> given, std::string_view head)
{
    const std::string looks = LooksLike(head);
    const LetterCase letters = LetterCaseOf(head);
    const InputForm form = given ? *given : FormOf(looks, letters);
    return {form, !given && form != InputForm::Acip, LooksLikeFor(form, head, looks, letters)};
}

}  // namespace

InputForm RecognisedForm(std::string_view head)
{
    return FormOf(LooksLike(head), LetterCaseOf(head));
}

std::string LooksLikeFor(InputForm form, std::string_view head)
{
    return LooksLikeFor(form, head, LooksLike(head), LetterCaseOf(head));
}

std::string LooksLikeWarning(const std::string& input, InputForm form, const std::string& looksLike)
{
    return "'" + input + "' looks like " + looksLike + ", not " + std::string(TitleOf(form)) +
           (form == InputForm::Unicode ? "" : " text") + "; it is converted as it stands" +
           (looksLike == "gzip-compressed data"
                ? " (named NAME.gz, it is read as the text it holds)"
                : "");
}

namespace {

// The transliteration of a text of a form into ACIP, streaming: EWTS through Unicode, Unicode
// Tibetan as the ACIP that spells it, ACIP as it stands.
static_assert(kNoOffset == translit::kNoOffset);
class IntoAcip {
public:
    IntoAcip(InputForm form, const TextWarningFn& warn) : form_(form)
    {
        if (form == InputForm::Ewts)
            ewts_.emplace(warn);
        else if (form == InputForm::Unicode)
            unicode_.emplace(warn);
    }
    // Appends to acip what bytes, the next of the text, spell; end: they are the last. Raises
    // InputError, naming the text as name, when it can't be read in its form.
    void Spell(std::string_view bytes, bool end, std::string& acip, const std::string& name)
    {
        try {
            if (ewts_) {
                ewts_->Feed(bytes, acip);
                if (end) ewts_->Finish(acip);
            } else if (unicode_) {
                unicode_->Feed(bytes, acip);
                if (end) unicode_->Finish(acip);
            } else {
                acip.append(bytes);
            }
        } catch (const translit::EncodingError& e) {
            throw InputError("cannot read " + name + " as " + std::string(TitleOf(form_)) + ": " +
                             e.what());
        }
    }

private:
    InputForm form_;
    std::optional<translit::EwtsToAcip> ewts_;
    std::optional<translit::UnicodeToAcip> unicode_;
};

// The decoded text of an input, read in its form and written as ACIP into a scratch file. The
// form, when not given, is recognised by the text's first kHeadBytes.
class Spelling {
public:
    Spelling(const std::string& input, std::optional<InputForm> form, const TextHooks& hooks,
             ScratchFile& out)
        : name_("'" + input + "'"), given_(form), hooks_(hooks), out_(out)
    {
    }

    void Text(std::string_view bytes)
    {
        if (!started_) {
            head_.append(bytes);
            if (head_.size() < kHeadBytes) return;
            Start();
            bytes = head_;
        }
        Forward(bytes);
        head_.clear();
    }
    void Finish()
    {
        if (!started_) Start();
        Forward(head_, true);
    }

    Reading reading{InputForm::Acip, false, {}};

private:
    void Start()
    {
        started_ = true;
        reading = ReadingOf(given_, std::string_view(head_).substr(0, kHeadBytes));
        spelling_.emplace(reading.form, hooks_.warn);
    }
    // Writes what bytes spell; end: they are the last.
    void Forward(std::string_view bytes, bool end = false)
    {
        if (reading.form == InputForm::Acip) {
            out_.Write(bytes.data(), bytes.size());
            return;
        }
        if (hooks_.read) hooks_.read(bytes);
        acip_.clear();
        spelling_->Spell(bytes, end, acip_, name_);
        out_.Write(acip_.data(), acip_.size());
    }

    const std::string name_;  // for messages
    std::optional<InputForm> given_;
    const TextHooks& hooks_;
    ScratchFile& out_;
    bool started_ = false;
    std::string head_;  // the text's first bytes, until the form is chosen
    std::optional<IntoAcip> spelling_;
    std::string acip_;
};

}  // namespace

std::string SpelledInAcip(std::string_view text, InputForm form, const TextWarningFn& warn)
{
    std::string acip;
    IntoAcip(form, warn).Spell(text, true, acip, "the text");
    return acip;
}

InputText OpenInputText(const std::string& input, std::optional<InputForm> form,
                        const TextHooks& hooks)
{
    InputText text;
    text.path = input;
    const bool gzip = IsGzipName(input);
    FileStream file(input, fmOpenRead | fmShareDenyNone);
    const bool pipe = file.Size() == INT64_MAX;
    // Only a file can be looked at before it is converted: a pipe's bytes are read once, by the
    // conversion when they are ACIP as they stand.
    const bool acipGiven = form && *form == InputForm::Acip;
    if (!gzip && pipe && (!form || acipGiven)) return text;

    std::string head(kHeadBytes, '\0');
    head.resize(
        static_cast<std::size_t>(file.Read(head.data(), static_cast<std::int32_t>(kHeadBytes))));
    if (!gzip && CodingOf(head) == TextCoding::Plain && !pipe) {
        Reading reading = ReadingOf(form, head);
        text.form = reading.form;
        text.guessed = reading.guessed;
        text.looksLike = std::move(reading.looksLike);
        if (text.form == InputForm::Acip) return text;
    }

    // The text is decoded and spelled into a scratch file: the bytes read so far first, then
    // the rest.
    std::shared_ptr<ScratchFile> scratch;
    std::optional<GzipInflater> inflater;
    if (gzip) inflater.emplace(input);
    std::string textHead;  // the first bytes of the text, until its coding is known
    std::optional<TextDecoder> decoder;
    std::optional<Spelling> spelling;
    std::string decoded;
    const auto decode = [&](std::string_view bytes) {
        decoded.clear();
        decoder->Decode(bytes, decoded);
        spelling->Text(decoded);
    };
    const auto textBytes = [&](std::string_view bytes) {
        if (!decoder) {
            textHead.append(bytes);
            if (textHead.size() < kHeadBytes) return;
            decoder.emplace(CodingOf(textHead));
            bytes = textHead;
        }
        decode(bytes);
        textHead.clear();
    };
    const auto fileBytes = [&](std::string_view bytes) {
        if (inflater)
            inflater->Inflate(bytes, textBytes);
        else
            textBytes(bytes);
    };
    try {
        scratch = std::make_shared<ScratchFile>();
        spelling.emplace(input, form, hooks, *scratch);
        fileBytes(head);
        std::string chunk(64 * 1024, '\0');
        for (std::int32_t n;
             (n = file.Read(chunk.data(), static_cast<std::int32_t>(chunk.size()))) > 0;)
            fileBytes(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        if (inflater) inflater->Finish();
        if (!decoder) {
            decoder.emplace(CodingOf(textHead));
            decode(textHead);
        }
        decoded.clear();
        decoder->Finish(decoded);
        spelling->Text(decoded);
        spelling->Finish();
        scratch->Finish();
    } catch (const FileError& e) {
        // The file's own errors name it; the scratch file's say whose text it was to hold.
        if (e.Path() == input) throw;
        throw FileError(std::string(e.what()) + " (writing the text of '" + input + "')", e.Path(),
                        e.Error());
    }
    text.path = scratch->Path();
    text.form = spelling->reading.form;
    text.guessed = spelling->reading.guessed;
    text.decoded = gzip || decoder->Coding() != TextCoding::Plain;
    text.looksLike = spelling->reading.looksLike;
    text.scratch = std::move(scratch);
    return text;
}

}  // namespace acip
