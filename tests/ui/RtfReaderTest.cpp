// The RTF reader of the output pane: text, character sets, formats, skipped destinations, broken
// documents, the converter's own documents and a document written by LibreOffice.

#include <random>
#include <string>

#include <QFile>
#include <QtTest>

#include "engine/ConvertACIP.h"
#include "tests/ui/TestDoubles.h"
#include "ui/PaneText.h"
#include "ui/RtfReader.h"

using namespace acip;

namespace {

std::string Bytes(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// The text read, with "\n" between paragraphs and every other character as it stands.
QString Read(const QByteArray& rtf, PaneText& text)
{
    ReadRtf(Bytes(rtf), text);
    return text.PlainText();
}

// The style of the first character of the first occurrence of needle in the text.
PaneText::Style StyleOf(const PaneText& text, const QString& needle)
{
    for (std::size_t p = 0; p < text.ParagraphCount(); ++p) {
        const qsizetype at = text.Text(p).indexOf(needle);
        if (at < 0) continue;
        for (const PaneText::Run& run : text.Runs(p))
            if (at >= run.start && at < run.start + run.length) return text.StyleOf(run.style);
    }
    return {};
}

double Points(const PaneText::Style& style)
{
    return style.halfPoints / 2.0;
}

// Every paragraph with its alignment, and each of its runs with its style.
QString Dump(const PaneText& text)
{
    QString dump;
    for (std::size_t p = 0; p < text.ParagraphCount(); ++p) {
        const QString paragraph = text.Text(p);
        dump += QStringLiteral("[%1]").arg(int(text.Alignment(p)));
        for (const PaneText::Run& run : text.Runs(p)) {
            const PaneText::Style& style = text.StyleOf(run.style);
            dump += QStringLiteral("<%1 %2 %3%4%5>")
                        .arg(style.family)
                        .arg(style.halfPoints)
                        .arg(style.bold)
                        .arg(style.italic)
                        .arg(style.underline) +
                    paragraph.mid(run.start, run.length);
        }
        dump += QLatin1Char('\n');
    }
    return dump;
}

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(ACIP_UI_TEST_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class RtfReaderTest : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void formats_data();
    void formats();
    void defaultAndPlainFonts();
    void alignment();
    void brokenDocumentsShowWhatCouldBeRead_data();
    void brokenDocumentsShowWhatCouldBeRead();
    void anyBytesAreSafe();
    void converterDocument();
    void libreOfficeDocument();
    void truncatedLibreOfficeDocument();
    void piecesGiveTheWholeDocument_data();
    void piecesGiveTheWholeDocument();
};

void RtfReaderTest::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("{\\rtf1 Hello}") << "Hello";
    QTest::newRow("escapes") << QByteArray("{\\rtf1 a\\\\b\\{c\\}}") << "a\\b{c}";
    QTest::newRow("control word delimiter") << QByteArray("{\\rtf1\\b  two\\b0 x}") << " twox";
    QTest::newRow("line ends ignored") << QByteArray("{\\rtf1 a\r\nb\nc}") << "abc";
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 one\\par two\\par}") << "one\ntwo\n";
    QTest::newRow("escaped line end is a paragraph") << QByteArray("{\\rtf1 a\\\nb}") << "a\nb";
    QTest::newRow("mac hex") << QByteArray("{\\rtf1\\mac \\'80\\'a5\\'d2}") << "Ä•“";
    QTest::newRow("mac raw bytes") << QByteArray("{\\rtf1\\mac \x80\xa5}") << "Ä•";
    QTest::newRow("ansi hex") << QByteArray("{\\rtf1\\ansi \\'e9\\'80}") << "é€";
    QTest::newRow("ansi code page") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'c0}") << "А";
    QTest::newRow("pc") << QByteArray("{\\rtf1\\pc \\'80}") << "Ç";
    QTest::newRow("unicode, one fallback") << QByteArray("{\\rtf1 caf\\u233\\'e9!}") << "café!";
    QTest::newRow("unicode, fallback letter") << QByteArray("{\\rtf1 caf\\u233 e!}") << "café!";
    QTest::newRow("unicode, no fallback") << QByteArray("{\\rtf1\\uc0 \\u3840 x}") << "ༀx";
    QTest::newRow("unicode, two fallbacks") << QByteArray("{\\rtf1\\uc2 \\u233??x}") << "éx";
    QTest::newRow("unicode, fallback control word")
        << QByteArray("{\\rtf1 \\u233\\emdash x}") << "éx";
    QTest::newRow("unicode, skip ends with the group")
        << QByteArray("{\\rtf1 {\\uc3\\u233}xy}") << "éxy";
    QTest::newRow("unicode, negative")
        << QByteArray("{\\rtf1 \\u-4064?}") << QString(QChar(0xF020));
    QTest::newRow("unicode, surrogate pair")
        << QByteArray("{\\rtf1\\uc0 \\u-10179\\u-8704}") << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("unicode without number") << QByteArray("{\\rtf1 a\\u b}") << "ab";
    QTest::newRow("named characters")
        << QByteArray("{\\rtf1 a\\emdash b\\~c\\tab d\\lquote e\\rquote\\_f\\-g}")
        << "a—b\u00A0c\td‘e’\u2011fg";
    QTest::newRow("line break") << QByteArray("{\\rtf1 a\\line b}") << "a\u2028b";
    QTest::newRow("ignorable destination") << QByteArray("{\\rtf1 a{\\*\\foo hidden}b}") << "ab";
    QTest::newRow("known destinations")
        << QByteArray(
               "{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}"
               "{\\colortbl;\\red0\\green0\\blue0;}{\\header H}a}")
        << "a";
    QTest::newRow("unknown control word keeps its text")
        << QByteArray("{\\rtf1 \\frobnicate5 a{\\zork b}}") << "ab";
    QTest::newRow("font table is not text")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fnil Times;}{\\f1 Geneva{\\*\\falt X};}}x}") << "x";
    QTest::newRow("binary data") << QByteArray("{\\rtf1 a{\\pict\\bin3 {}\\}b}") << "ab";
    QTest::newRow("field shows its result")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}") << "link";
    QTest::newRow("empty") << QByteArray() << "";
}

void RtfReaderTest::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    PaneText document;
    QCOMPARE(Read(rtf, document), expected);
}

void RtfReaderTest::formats_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");

    QTest::newRow("glyph font") << "a"
                                << "Zhonkar" << 24.0 << false << false;
    QTest::newRow("bold group") << "b"
                                << "Zhonkar" << 24.0 << true << false;
    QTest::newRow("group restores") << "c"
                                    << "Zhonkar" << 24.0 << false << false;
    QTest::newRow("latin font small") << "d"
                                      << "Geneva" << 10.0 << false << false;
    QTest::newRow("bold on") << "e"
                             << "Geneva" << 10.0 << true << false;
    QTest::newRow("bold off") << "f"
                              << "Geneva" << 10.0 << false << false;
    QTest::newRow("italic") << "g"
                            << "Geneva" << 12.0 << false << true;
    QTest::newRow("size without number") << "h"
                                         << "Geneva" << 12.0 << false << false;
}

void RtfReaderTest::formats()
{
    QFETCH(QString, needle);
    QFETCH(QString, family);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    PaneText document;
    Read(
        "{\\rtf1\\mac {\\fonttbl {\\f3\\fnil Geneva;}{\\f42\\fnil Zhonkar;}}"
        "{\\f42\\fs48 a{\\b b}c}{\\f3\\fs20 d\\b e\\b0 f}{\\f3\\fs24\\i g\\i0\\fs h}}",
        document);
    const PaneText::Style style = StyleOf(document, needle);
    QCOMPARE(style.family, family);
    QCOMPARE(Points(style), points);
    QCOMPARE(style.bold, bold);
    QCOMPARE(style.italic, italic);
}

void RtfReaderTest::defaultAndPlainFonts()
{
    PaneText document;
    QCOMPARE(Read("{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset77 M;}}"
                  "x\\'80\\f0 y\\'80\\b\\fs40\\plain z}",
                  document),
             "xÄy€z");
    QCOMPARE(StyleOf(document, "x").family, "M");
    QCOMPARE(StyleOf(document, "y").family, "A");
    const PaneText::Style plain = StyleOf(document, "z");
    QCOMPARE(plain.family, "M");
    QCOMPARE(Points(plain), 12.0);
    QVERIFY(!plain.bold);
}

void RtfReaderTest::alignment()
{
    PaneText document;
    Read("{\\rtf1 \\qc centre\\par \\pard right?\\qr\\par left\\pard\\par \\qj just}", document);
    const Qt::Alignment expected[] = {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignLeft,
                                      Qt::AlignJustify};
    QVERIFY(document.ParagraphCount() >= std::size(expected));
    for (std::size_t p = 0; p < std::size(expected); ++p)
        QCOMPARE(document.Alignment(p), expected[p]);
}

void RtfReaderTest::brokenDocumentsShowWhatCouldBeRead_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unclosed group") << QByteArray("{\\rtf1 abc{\\b def") << "abcdef";
    QTest::newRow("extra closing braces") << QByteArray("{\\rtf1 a}}}b}") << "ab";
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << "a";
    QTest::newRow("half a hex byte") << QByteArray("{\\rtf1 a\\'4") << "a";
    QTest::newRow("hex that isn't") << QByteArray("{\\rtf1 a\\'zzb}") << "azzb";
    QTest::newRow("binary longer than the file") << QByteArray("{\\rtf1 a\\bin99999 xyz") << "a";
    QTest::newRow("huge numbers")
        << QByteArray("{\\rtf1 \\fs99999999999999 a\\uc99999999999 \\f-99999999999 b}") << "ab";
    QTest::newRow("font table left open") << QByteArray("{\\rtf1{\\fonttbl{\\f0 A") << "";
    QTest::newRow("not RTF at all") << QByteArray("hello {world}") << "hello world";
    const QByteArray deep = QByteArray(5000, '{') + "lost" + QByteArray(5000, '}');
    QTest::newRow("nesting too deep") << QByteArray("{\\rtf1 a" + deep + "b}") << "ab";
}

void RtfReaderTest::brokenDocumentsShowWhatCouldBeRead()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    PaneText document;
    QCOMPARE(Read(rtf, document), expected);
}

void RtfReaderTest::anyBytesAreSafe()
{
    // Random documents made of the bytes that matter to the reader, and random bytes.
    std::mt19937 random(20261224);
    const std::string alphabet = "{}\\'*;0123456789-abfuscparbin \r\n\x80\xff";
    for (int round = 0; round < 300; ++round) {
        std::string rtf = "{\\rtf1 ";
        const int length = static_cast<int>(random() % 400);
        for (int i = 0; i < length; ++i)
            rtf += round % 2 ? static_cast<char>(random() % 256)
                             : alphabet[random() % alphabet.size()];
        PaneText text;
        ReadRtf(rtf, text);
        // Whatever was read, each paragraph's runs cover its characters exactly.
        for (std::size_t p = 0; p < text.ParagraphCount(); ++p) {
            int covered = 0;
            for (const PaneText::Run& run : text.Runs(p)) {
                QCOMPARE(run.start, covered);
                covered += run.length;
            }
            QCOMPARE(covered, text.Length(p));
            QCOMPARE(text.Text(p).size(), qsizetype(covered));
        }
    }
}

void RtfReaderTest::converterDocument()
{
    test::WorkFolder folder;
    QVERIFY(folder.IsValid());
    // Glyphs: K draws byte 128 ("Ä" in Mac Roman), G draws "{" and "\", which the document escapes.
    folder.Write("Prefix.txt", "K \x80\nG {\\\n");
    for (const char* name : {"Sanskrit.txt", "Xtras.txt", "Suffix.txt"}) folder.Write(name, "");
    folder.Write("in.acp", "KA GA\r\n@1 [note] _KA_\r\n");

    CConvertACIP converter;
    converter.ConvertFile("in.acp", "in.acp.rtf");
    const QByteArray rtf = folder.Read("in.acp.rtf");
    QVERIFY(rtf.contains("\\{\\\\"));

    PaneText document;
    const QString text = Read(rtf, document);
    QVERIFY2(text.contains("Ä") && text.contains("{\\") && text.contains("@1") &&
                 text.contains("[note]"),
             qPrintable(text));
    QVERIFY(!text.contains("Geneva"));  // the font table is not text

    const PaneText::Style glyph = StyleOf(document, "Ä");
    QCOMPARE(glyph.family, "Zhonkar");
    QCOMPARE(Points(glyph), 24.0);
    QVERIFY(!glyph.bold);
    QCOMPARE(StyleOf(document, "{\\").family, "Zhonkar");
    const PaneText::Style latin = StyleOf(document, "@1");
    QCOMPARE(latin.family, "Geneva");
    QCOMPARE(Points(latin), 12.0);
    QCOMPARE(StyleOf(document, "[note]").family, "Geneva");

    // The bold run: the last "Ä" of the document.
    bool found = false;
    for (std::size_t p = document.ParagraphCount(); p-- > 0 && !found;) {
        const qsizetype at = document.Text(p).lastIndexOf("Ä");
        if (at < 0) continue;
        found = true;
        for (const PaneText::Run& run : document.Runs(p))
            if (at >= run.start && at < run.start + run.length)
                QVERIFY(document.StyleOf(run.style).bold);
    }
    QVERIFY(found);
}

void RtfReaderTest::libreOfficeDocument()
{
    const QByteArray rtf = Fixture("libreoffice.rtf");
    QVERIFY(rtf.startsWith("{\\rtf1"));
    PaneText document;
    QCOMPARE(Read(rtf, document),
             QString::fromUtf8("Plain text, bold words and italic.\n"
                               "Braces {x} and a backslash \\ here.\n"
                               "Accents: café, naïve; Tibetan: ༀ་མ་ཎི; emoji-free.\n"));

    const PaneText::Style plain = StyleOf(document, "Plain");
    QCOMPARE(plain.family, "DejaVu Serif");
    QCOMPARE(Points(plain), 12.0);
    QVERIFY(!plain.bold);
    QVERIFY(StyleOf(document, "bold words").bold);
    QVERIFY(StyleOf(document, "italic").italic);
    const PaneText::Style large = StyleOf(document, "Braces");
    QCOMPARE(large.family, "DejaVu Sans");
    QCOMPARE(Points(large), 18.0);
}

void RtfReaderTest::truncatedLibreOfficeDocument()
{
    const QByteArray rtf = Fixture("libreoffice.rtf");
    const qsizetype cut = rtf.indexOf("a backslash");
    QVERIFY(cut > 0);
    PaneText document;
    QCOMPARE(Read(rtf.left(cut), document),
             QString("Plain text, bold words and italic.\nBraces {x} and "));
    // Cut anywhere, the reader keeps going.
    for (qsizetype at = 0; at < rtf.size(); at += 37) {
        PaneText cut;
        ReadRtf(Bytes(rtf.left(at)), cut);
        QVERIFY(cut.PlainText().size() <= document.PlainText().size() + 200);
    }
}

void RtfReaderTest::piecesGiveTheWholeDocument_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("LibreOffice") << Fixture("libreoffice.rtf");
    QTest::newRow("the converter's fonts and escapes") << QByteArray(
        "{\\rtf1\\mac {\\fonttbl {\\f3\\fnil Geneva;}{\\f42\\fnil Zhonkar;}}"
        "{\\f42\\fs48 \x80-b-\\{\\\\-!}{\\f3\\fs24 @1 [note]}{\\f42\\fs48 \\b c\\b0 "
        "\\par \\qc d\\par }}");
    // Two-byte characters, raw and as \'hh, which no piece may cut in two.
    QTest::newRow("multi-byte characters") << QByteArray(
        "{\\rtf1\\ansi\\ansicpg932 \x82\xa0\x82\xa2\\'82\\'a4\\'82\\'a6 x\\par "
        "\\ansicpg65001 \xe0\xbd\x80\xe0\xbd\x81}");
}

void RtfReaderTest::piecesGiveTheWholeDocument()
{
    QFETCH(QByteArray, rtf);
    QVERIFY(!rtf.isEmpty());
    PaneText whole;
    ReadRtf(Bytes(rtf), whole);
    const std::string bytes = Bytes(rtf);
    for (const std::size_t size : {1, 2, 7, 4096}) {
        PaneText pieces;
        RtfDocumentReader reader(pieces);
        for (std::size_t at = 0; at < bytes.size(); at += size)
            reader.Read(std::string_view(bytes).substr(at, size));
        reader.Finish();
        QCOMPARE(pieces.PlainText(), whole.PlainText());
        QCOMPARE(Dump(pieces), Dump(whole));
    }
    QVERIFY(!whole.PlainText().contains(QChar::ReplacementCharacter));
}

QTEST_MAIN(RtfReaderTest)
#include "RtfReaderTest.moc"
