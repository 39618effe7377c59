// The layout of the window's panes: where lines break (Tibetan in the glyph fonts only after a
// tsheg, a shad or a space, other text at Unicode's word boundaries), long words, alignment,
// finding text under a point and moving by lines, and blocks laid out only when needed, the text
// at the top of the pane staying in place while the rest is laid out. How the glyph fonts draw in
// the output pane is checked against Noto in OutputPaneShapingTest.

#include <string>

#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>

#include "app/common/Locations.h"
#include "engine/ConvertACIP.h"
#include "outputs/GlyphTextReader.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "ui/PaneLayout.h"
#include "ui/RtfReader.h"

using namespace acip;

namespace {

// A pane as the window's output pane: its size, its glyph font, the layout of the window.
struct Pane {
    explicit Pane(const QString& family = QStringLiteral("Zhonkar"), int pixels = 28)
    {
        edit.resize(297, 265);
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.setWordWrapMode(QTextOption::WordWrap);
        QFont font(family);
        font.setPixelSize(pixels);
        edit.setFont(font);
        layout = new PaneLayout(edit);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
    }

    // The width that lines wrap at.
    qreal Width() const
    {
        return edit.document()->pageSize().width() - 2 * edit.document()->documentMargin();
    }

    QTextBlock Block(int number) const
    {
        const QTextBlock block = edit.document()->findBlockByNumber(number);
        layout->blockBoundingRect(block);  // lays it out
        return block;
    }

    QTextEdit edit;
    PaneLayout* layout;
};

std::string ConvertedCorpusText(const char* name)
{
    QFile file(QStringLiteral(ACIP_CORPUS_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray acip = file.readAll();
    CConvertACIP converter(ClusterTables::Load(FindTableFolder().path));
    return converter.ConvertBuffer(std::string_view(acip.constData(), acip.size())).rtf;
}

// The glyph font a character is set in, as documents number them: 42, 44, 46; 0 for others.
int GlyphFont(const QTextBlock& block, int at)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (at < fragment.position() - block.position() ||
            at >= fragment.position() - block.position() + fragment.length())
            continue;
        const QStringList families = fragment.charFormat().fontFamilies().toStringList();
        const QString family = families.isEmpty() ? QString() : families.first();
        if (family == "Zhonkar") return 42;
        if (family == "Zhonmig") return 44;
        if (family == "ZhonkarPlus") return 46;
        return 0;
    }
    return 0;
}

// Whether a line may end after the character at in a glyph font: when its code draws a tsheg, a
// shad or a space.
bool EndsTibetanWord(const QTextBlock& block, int at)
{
    const QChar c = block.text().at(at);
    if (c == ' ') return true;
    QStringEncoder macRoman("macintosh");
    const QByteArray code = macRoman.encode(QStringView(&c, 1));
    if (code.size() != 1) return false;
    const GlyphEncoding::Glyph* glyph = GlyphEncoding::Shipped().Find(
        GlyphFont(block, at), static_cast<std::uint8_t>(code.front()));
    if (!glyph || glyph->text.size() != 1) return false;
    const char32_t cp = glyph->text.front();
    return cp == U'\u0F0B' || cp == U'\u0F14' || (cp >= U'\u0F0D' && cp <= U'\u0F11');
}

bool MayBreakAt(const QTextBlock& block, int at)
{
    if (GlyphFont(block, at - 1) != 0) return EndsTibetanWord(block, at - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, block.text());
    finder.setPosition(at);
    return finder.isAtBoundary();
}

QString Describe(const QTextBlock& block, const QTextLine& line)
{
    return QStringLiteral("block %1, line %2: \"%3\"")
        .arg(block.blockNumber())
        .arg(line.lineNumber())
        .arg(block.text().mid(line.textStart(), line.textLength()));
}

// An RTF document of count paragraphs of Tibetan, each a few lines long in the pane.
QByteArray TibetanParagraphs(int count)
{
    QByteArray rtf(CConvertACIP::kHeader.data(), CConvertACIP::kHeader.size());
    for (int i = 0; i < count; ++i)
        rtf += QByteArray("ka-kha-ga-!-").repeated(4 + i % 5) + QByteArray::number(i) + "\\par ";
    return rtf + "}";
}

}  // namespace

class PaneLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tibetanBreaksAfterTshegAndShadOnly();
    void latinBreaksAtWordBoundaries();
    void longWordRunsPastTheEdge();
    void alignment_data();
    void alignment();
    void pointsAndLines();
    void editsMoveWhatFollows();
    void laidOutWhenNeeded();
    void topOfThePaneStaysInPlace();
    void newWidthAndFontLayOutAgain();
    void cursorOfWidthZeroIsNotDrawn();
};

void PaneLayoutTest::initTestCase()
{
    const QStringList families = qt::LoadApplicationFonts(qt::ShownFileName(FindFontFolder()));
    QVERIFY2(families.contains("Zhonkar") && families.contains("ZhonkarPlus"),
             qPrintable(families.join(", ")));
}

void PaneLayoutTest::tibetanBreaksAfterTshegAndShadOnly()
{
    const std::string rtf = ConvertedCorpusText("kangyur-sample-1.acp");
    QVERIFY(!rtf.empty());
    Pane pane;
    ReadRtf(rtf, *pane.edit.document());
    const qreal width = pane.Width();
    QVERIFY(width > 200);

    int wrapped = 0;
    int insideSyllables = 0;  // where Unicode's line breaking alone would have allowed a break
    for (int number = 0; number < pane.edit.document()->blockCount(); ++number) {
        const QTextBlock block = pane.Block(number);
        const QTextLayout* layout = block.layout();
        QTextBoundaryFinder unicode(QTextBoundaryFinder::Line, block.text());
        for (qsizetype at = unicode.toNextBoundary(); at > 0 && at < block.text().size();
             at = unicode.toNextBoundary())
            if (GlyphFont(block, int(at) - 1) != 0 && !EndsTibetanWord(block, int(at) - 1))
                ++insideSyllables;
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QTextLine next = layout->lineAt(i + 1);
            const int end = line.textStart() + line.textLength();
            QVERIFY2(MayBreakAt(block, end), qPrintable(Describe(block, line)));
            QVERIFY2(line.naturalTextWidth() <= width + 0.5, qPrintable(Describe(block, line)));
            // Greedy: the next line's first word would not have fitted on this one.
            int word = next.textStart() + 1;
            while (word < block.length() - 1 && !MayBreakAt(block, word)) ++word;
            const qreal joined = line.cursorToX(end) - line.cursorToX(line.textStart()) +
                                 next.cursorToX(word) - next.cursorToX(next.textStart());
            QVERIFY2(joined > width - 0.5, qPrintable(Describe(block, line)));
            ++wrapped;
        }
    }
    QVERIFY(wrapped > 1000);
    QVERIFY2(insideSyllables > 100, "the text holds no place where plain Unicode breaking fails");
}

void PaneLayoutTest::latinBreaksAtWordBoundaries()
{
    Pane pane(QStringLiteral("DejaVu Sans"), 11);
    pane.edit.setPlainText(QString("KA KHA GA, NGA CA CHA JA NYA, ").repeated(12));
    const QTextBlock block = pane.Block(0);
    const QTextLayout* layout = block.layout();
    QVERIFY(layout->lineCount() > 3);
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        QCOMPARE(block.text().at(line.textStart() + line.textLength() - 1), QChar(' '));
        QVERIFY(line.naturalTextWidth() <= pane.Width() + 0.5);
    }
    QCOMPARE(pane.edit.horizontalScrollBar()->maximum(), 0);
}

void PaneLayoutTest::longWordRunsPastTheEdge()
{
    Pane pane;
    // One Tibetan word far wider than the pane between two short ones.
    ReadRtf(std::string(CConvertACIP::kHeader) + "ka-" + std::string(60, 'k') + "-ga}",
            *pane.edit.document());
    const QTextBlock block = pane.Block(0);
    const QTextLayout* layout = block.layout();
    QCOMPARE(layout->lineCount(), 3);
    QCOMPARE(layout->lineAt(1).textLength(), 61);
    QVERIFY(layout->lineAt(1).naturalTextWidth() > pane.Width());
    QApplication::processEvents();  // the scroll bars follow the document's size
    QVERIFY(pane.edit.horizontalScrollBar()->maximum() > 0);
}

void PaneLayoutTest::alignment_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<double>("share");  // of the free room left of each line
    QTest::newRow("left") << QByteArray("\\ql") << 0.0;
    QTest::newRow("centre") << QByteArray("\\qc") << 0.5;
    QTest::newRow("right") << QByteArray("\\qr") << 1.0;
}

void PaneLayoutTest::alignment()
{
    QFETCH(QByteArray, control);
    QFETCH(double, share);
    Pane pane(QStringLiteral("DejaVu Sans"), 11);
    ReadRtf(("{\\rtf1" + control +
             " one two three four five six seven eight nine ten "
             "eleven twelve thirteen fourteen\\par}")
                .toStdString(),
            *pane.edit.document());
    const QTextLayout* layout = pane.Block(0).layout();
    QVERIFY(layout->lineCount() > 1);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        QVERIFY2(qAbs(line.x() - share * (pane.Width() - line.naturalTextWidth())) < 1,
                 qPrintable(QString::number(line.x())));
    }
}

void PaneLayoutTest::pointsAndLines()
{
    Pane pane;
    ReadRtf(TibetanParagraphs(3).toStdString(), *pane.edit.document());
    const QTextBlock block = pane.Block(0);
    const QTextLayout* layout = block.layout();
    QVERIFY(layout->lineCount() >= 2);
    const QTextLine second = layout->lineAt(1);

    // A point on the second line finds a position on it, and the cursor there is drawn there.
    const QRectF box = pane.layout->blockBoundingRect(block);
    const QPointF point(box.left() + 20, box.top() + second.y() + second.height() / 2);
    const int position = pane.layout->hitTest(point, Qt::FuzzyHit) - block.position();
    QVERIFY2(position >= second.textStart() && position <= second.textStart() + second.textLength(),
             qPrintable(QString::number(position)));
    QTextCursor cursor(pane.edit.document());
    cursor.setPosition(block.position() + position);
    pane.edit.setTextCursor(cursor);
    const QRect drawn = pane.edit.cursorRect();
    QVERIFY2(qAbs(drawn.center().y() + pane.edit.verticalScrollBar()->value() - point.y()) <
                 second.height() / 2,
             qPrintable(QString::number(drawn.center().y())));
    QCOMPARE(pane.layout->hitTest(QPointF(box.right() + 500, point.y()), Qt::ExactHit), -1);

    // Moving down goes to the next line of the block, then to the next block.
    cursor.setPosition(block.position());
    QVERIFY(cursor.movePosition(QTextCursor::Down));
    QCOMPARE(layout->lineForTextPosition(cursor.position() - block.position()).lineNumber(), 1);
    for (int i = 1; i < layout->lineCount(); ++i) QVERIFY(cursor.movePosition(QTextCursor::Down));
    QCOMPARE(cursor.block().blockNumber(), 1);
}

void PaneLayoutTest::editsMoveWhatFollows()
{
    Pane pane;
    ReadRtf(TibetanParagraphs(4).toStdString(), *pane.edit.document());
    for (int i = 0; i < 4; ++i) pane.Block(i);
    const qreal thirdTop = pane.layout->blockBoundingRect(pane.Block(2)).top();
    const qreal firstHeight = pane.layout->blockBoundingRect(pane.Block(0)).height();

    const int blocks = pane.edit.document()->blockCount();

    // A paragraph typed in front of the first moves every block down by its height.
    QTextCursor cursor(pane.edit.document());
    cursor.insertText("ka-kha-ga-");
    cursor.insertBlock();
    const QRectF inserted = pane.layout->blockBoundingRect(pane.Block(0));
    QCOMPARE(pane.layout->blockBoundingRect(pane.Block(3)).top(), thirdTop + inserted.height());

    // Text taken out of a paragraph makes it shorter, and those after it move up.
    const qreal fourthTop = pane.layout->blockBoundingRect(pane.Block(4)).top();
    cursor.setPosition(pane.Block(1).position());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const qreal shrunk = firstHeight - pane.layout->blockBoundingRect(pane.Block(1)).height();
    QVERIFY(shrunk > 0);
    QCOMPARE(pane.layout->blockBoundingRect(pane.Block(4)).top(), fourthTop - shrunk);
    QCOMPARE(pane.edit.document()->blockCount(), blocks + 1);
}

void PaneLayoutTest::laidOutWhenNeeded()
{
    Pane pane;
    ReadRtf(TibetanParagraphs(4'000).toStdString(), *pane.edit.document());
    QVERIFY(!pane.layout->IsComplete());
    pane.edit.repaint();  // draws the first screen
    int laidOut = 0;
    for (QTextBlock block = pane.edit.document()->begin(); block.isValid(); block = block.next())
        if (block.layout()->lineCount() > 0) ++laidOut;
    QVERIFY2(laidOut > 0 && laidOut < 20, qPrintable(QString::number(laidOut)));

    // The rest is laid out while the window waits; then the size is the sum of the blocks'.
    QTRY_VERIFY_WITH_TIMEOUT(pane.layout->IsComplete(), 60'000);
    qreal total = 0;
    for (QTextBlock block = pane.edit.document()->begin(); block.isValid(); block = block.next())
        total += pane.layout->blockBoundingRect(block).height();
    const qreal margins = 2 * pane.edit.document()->documentMargin();
    QCOMPARE(pane.layout->documentSize().height(), total + margins);
    QCOMPARE(pane.edit.verticalScrollBar()->maximum(),
             qRound(total + margins) - pane.edit.viewport()->height());
}

void PaneLayoutTest::topOfThePaneStaysInPlace()
{
    Pane pane;
    ReadRtf(TibetanParagraphs(4'000).toStdString(), *pane.edit.document());
    // Scrolled far down at once: the blocks above are estimated, not laid out.
    QScrollBar* bar = pane.edit.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    pane.edit.repaint();
    const QTextBlock top = pane.edit.cursorForPosition(QPoint(5, 5)).block();
    QVERIFY(top.blockNumber() > 1000);
    const qreal shownAt = pane.layout->blockBoundingRect(top).top() - bar->value();

    QTRY_VERIFY_WITH_TIMEOUT(pane.layout->IsComplete(), 60'000);
    pane.edit.repaint();
    QVERIFY2(qAbs(pane.layout->blockBoundingRect(top).top() - bar->value() - shownAt) <= 1,
             qPrintable(QString::number(pane.layout->blockBoundingRect(top).top() - bar->value())));
    QCOMPARE(pane.edit.cursorForPosition(QPoint(5, 5)).blockNumber(), top.blockNumber());
}

void PaneLayoutTest::newWidthAndFontLayOutAgain()
{
    Pane pane;
    ReadRtf(TibetanParagraphs(3).toStdString(), *pane.edit.document());
    const int narrow = pane.Block(0).layout()->lineCount();
    pane.edit.resize(600, 265);
    QApplication::processEvents();
    const int wide = pane.Block(0).layout()->lineCount();
    QVERIFY2(wide < narrow, qPrintable(QString("%1 %2").arg(narrow).arg(wide)));
    QVERIFY(pane.Block(0).layout()->lineAt(0).naturalTextWidth() > 297);

    // The plain text of the input pane takes the pane's own font.
    Pane plain(QStringLiteral("DejaVu Sans"), 11);
    plain.edit.setPlainText(QString("KA KHA GA ").repeated(40));
    const int small = plain.Block(0).layout()->lineCount();
    QFont big = plain.edit.font();
    big.setPixelSize(22);
    plain.edit.setFont(big);
    QVERIFY(plain.Block(0).layout()->lineCount() > small);
}

void PaneLayoutTest::cursorOfWidthZeroIsNotDrawn()
{
    Pane pane;
    pane.edit.setFocus();
    for (const int width : {2, 0}) {
        pane.edit.setCursorWidth(width);
        const QImage shown =
            pane.edit.viewport()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 128;
        QCOMPARE(dark > 0, width > 0);
    }
}

QTEST_MAIN(PaneLayoutTest)
#include "PaneLayoutTest.moc"
