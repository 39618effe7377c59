// The layout of the window's panes: where lines break (Tibetan in the glyph fonts only after a
// tsheg, a shad or a space, other text at Unicode's word boundaries), long words, alignment,
// finding text under a point, selecting and copying, paragraphs laid out only when needed and
// kept laid out only near the view, text appended while it is shown, and the text at the top of
// the pane staying in place while the rest is laid out. How the glyph fonts draw in the output
// pane is checked against Noto in OutputPaneShapingTest.

#include <string>

#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtTest>

#include "app/common/Locations.h"
#include "engine/ConvertACIP.h"
#include "outputs/GlyphTextReader.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "ui/PaneLayout.h"
#include "ui/PaneText.h"
#include "ui/PaneView.h"
#include "ui/RtfReader.h"

using namespace acip;

namespace {

// A pane as the window's output pane: its size, its glyph font, its scroll bars.
struct Pane {
    explicit Pane(const QString& family = QStringLiteral("Zhonkar"), int pixels = 28)
    {
        view.resize(297, 265);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QFont font(family);
        font.setPixelSize(pixels);
        view.setFont(font);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    // Shows an RTF document, or plain text.
    void Rtf(const std::string& rtf)
    {
        view.Clear();
        ReadRtf(rtf, view.Text());
        view.Appended();
    }
    void Plain(const QByteArray& latin1)
    {
        view.Clear();
        view.Text().Append(std::string_view(latin1.constData(), latin1.size()),
                           PaneText::kPaneStyle, PaneText::kLatin1);
        view.Appended();
    }

    // The width that lines wrap at.
    qreal Width() const { return view.viewport()->width() - 2 * PaneLayout::kMargin; }
    const QTextLayout& Lines(std::size_t paragraph) { return view.Layout().Lines(paragraph); }
    std::size_t Count() const { return view.Text().ParagraphCount(); }

    PaneView view;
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
int GlyphFont(const PaneText& text, std::size_t paragraph, int at)
{
    for (const PaneText::Run& run : text.Runs(paragraph)) {
        if (at < run.start || at >= run.start + run.length) continue;
        const QString family = text.StyleOf(run.style).family;
        if (family == "Zhonkar") return 42;
        if (family == "Zhonmig") return 44;
        if (family == "ZhonkarPlus") return 46;
        return 0;
    }
    return 0;
}

// Whether a line may end after the character at in a glyph font: when its code draws a tsheg, a
// shad or a space.
bool EndsTibetanWord(const PaneText& text, std::size_t paragraph, int at)
{
    const QChar c = text.Text(paragraph).at(at);
    if (c == ' ') return true;
    QStringEncoder macRoman("macintosh");
    const QByteArray code = macRoman.encode(QStringView(&c, 1));
    if (code.size() != 1) return false;
    const GlyphEncoding::Glyph* glyph = GlyphEncoding::Shipped().Find(
        GlyphFont(text, paragraph, at), static_cast<std::uint8_t>(code.front()));
    if (!glyph || glyph->text.size() != 1) return false;
    const char32_t cp = glyph->text.front();
    return cp == U'\u0F0B' || cp == U'\u0F14' || (cp >= U'\u0F0D' && cp <= U'\u0F11');
}

bool MayBreakAt(const PaneText& text, std::size_t paragraph, int at)
{
    if (GlyphFont(text, paragraph, at - 1) != 0) return EndsTibetanWord(text, paragraph, at - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.Text(paragraph));
    finder.setPosition(at);
    return finder.isAtBoundary();
}

QString Describe(const PaneText& text, std::size_t paragraph, const QTextLine& line)
{
    return QStringLiteral("paragraph %1, line %2: \"%3\"")
        .arg(paragraph)
        .arg(line.lineNumber())
        .arg(text.Text(paragraph).mid(line.textStart(), line.textLength()));
}

// An RTF document of count paragraphs of Tibetan, each a few lines long in the pane.
QByteArray TibetanParagraphs(int count)
{
    QByteArray rtf(CConvertACIP::kHeader.data(), CConvertACIP::kHeader.size());
    for (int i = 0; i < count; ++i)
        rtf += QByteArray("ka-kha-ga-!-").repeated(4 + i % 5) + QByteArray::number(i) + "\\par ";
    return rtf + "}";
}

int DarkPixels(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    int dark = 0;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x) dark += qGray(gray.pixel(x, y)) < 128;
    return dark;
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
    void pointsAndSelection();
    void appendedTextMovesNothingAbove();
    void laidOutWhenNeeded();
    void keptLaidOutNearTheViewOnly();
    void topOfThePaneStaysInPlace();
    void newWidthAndFontLayOutAgain();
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
    pane.Rtf(rtf);
    const PaneText& text = pane.view.Text();
    const qreal width = pane.Width();
    QVERIFY(width > 200);

    int wrapped = 0;
    int insideSyllables = 0;  // where Unicode's line breaking alone would have allowed a break
    for (std::size_t p = 0; p < pane.Count(); ++p) {
        const QString paragraph = text.Text(p);
        QTextBoundaryFinder unicode(QTextBoundaryFinder::Line, paragraph);
        for (qsizetype at = unicode.toNextBoundary(); at > 0 && at < paragraph.size();
             at = unicode.toNextBoundary())
            if (GlyphFont(text, p, int(at) - 1) != 0 && !EndsTibetanWord(text, p, int(at) - 1))
                ++insideSyllables;
        const QTextLayout& layout = pane.Lines(p);
        for (int i = 0; i + 1 < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QTextLine next = layout.lineAt(i + 1);
            const int end = line.textStart() + line.textLength();
            QVERIFY2(MayBreakAt(text, p, end), qPrintable(Describe(text, p, line)));
            QVERIFY2(line.naturalTextWidth() <= width + 0.5, qPrintable(Describe(text, p, line)));
            // Greedy: the next line's first word would not have fitted on this one.
            int word = next.textStart() + 1;
            while (word < paragraph.size() && !MayBreakAt(text, p, word)) ++word;
            const qreal joined = line.cursorToX(end) - line.cursorToX(line.textStart()) +
                                 next.cursorToX(word) - next.cursorToX(next.textStart());
            QVERIFY2(joined > width - 0.5, qPrintable(Describe(text, p, line)));
            ++wrapped;
        }
    }
    QVERIFY(wrapped > 1000);
    QVERIFY2(insideSyllables > 100, "the text holds no place where plain Unicode breaking fails");
}

void PaneLayoutTest::latinBreaksAtWordBoundaries()
{
    Pane pane(QStringLiteral("DejaVu Sans"), 11);
    pane.Plain(QByteArray("KA KHA GA, NGA CA CHA JA NYA, ").repeated(12));
    const QString text = pane.view.Text().Text(0);
    const QTextLayout& layout = pane.Lines(0);
    QVERIFY(layout.lineCount() > 3);
    for (int i = 0; i + 1 < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        QCOMPARE(text.at(line.textStart() + line.textLength() - 1), QChar(' '));
        QVERIFY(line.naturalTextWidth() <= pane.Width() + 0.5);
    }
    QApplication::processEvents();
    QCOMPARE(pane.view.horizontalScrollBar()->maximum(), 0);
}

void PaneLayoutTest::longWordRunsPastTheEdge()
{
    Pane pane;
    // One Tibetan word far wider than the pane between two short ones.
    pane.Rtf(std::string(CConvertACIP::kHeader) + "ka-" + std::string(60, 'k') + "-ga}");
    const QTextLayout& layout = pane.Lines(0);
    QCOMPARE(layout.lineCount(), 3);
    QCOMPARE(layout.lineAt(1).textLength(), 61);
    QVERIFY(layout.lineAt(1).naturalTextWidth() > pane.Width());
    QApplication::processEvents();  // the scroll bars follow the text's size
    QVERIFY(pane.view.horizontalScrollBar()->maximum() > 0);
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
    pane.Rtf(("{\\rtf1" + control +
              " one two three four five six seven eight nine ten "
              "eleven twelve thirteen fourteen\\par}")
                 .toStdString());
    const QTextLayout& layout = pane.Lines(0);
    QVERIFY(layout.lineCount() > 1);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        QVERIFY2(qAbs(line.x() - share * (pane.Width() - line.naturalTextWidth())) < 1,
                 qPrintable(QString::number(line.x())));
    }
}

void PaneLayoutTest::pointsAndSelection()
{
    Pane pane;
    pane.Rtf(TibetanParagraphs(3).toStdString());
    const QTextLayout& layout = pane.Lines(0);
    QVERIFY(layout.lineCount() >= 2);
    const QTextLine second = layout.lineAt(1);

    // A point on the second line of the pane finds a place on that line.
    const qreal top = pane.view.Layout().Top(0);
    const QPoint point(PaneLayout::kMargin + 20, int(top + second.y() + second.height() / 2));
    const PanePosition at = pane.view.PositionAt(point);
    QCOMPARE(at.paragraph, std::size_t{0});
    QVERIFY2(
        at.offset >= second.textStart() && at.offset <= second.textStart() + second.textLength(),
        qPrintable(QString::number(at.offset)));
    // Dragged from there to the second paragraph: that text is selected, drawn as selected and
    // copied.
    const QImage before = pane.view.viewport()->grab().toImage();
    const QPoint to(PaneLayout::kMargin + 1, int(pane.view.Layout().Top(1)) + 5);
    const PanePosition toAt = pane.view.PositionAt(to);
    QCOMPARE(toAt.paragraph, std::size_t{1});
    QTest::mousePress(pane.view.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseMove(pane.view.viewport(), to);
    QTest::mouseRelease(pane.view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QVERIFY(pane.view.HasSelection());
    const QString selected = pane.view.SelectedText();
    QCOMPARE(selected, pane.view.Text().Text(0).mid(at.offset) + "\n" +
                           pane.view.Text().Text(1).left(toAt.offset));
    QVERIFY(pane.view.viewport()->grab().toImage() != before);
    pane.view.Copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);

    // Select All and Copy, from the pane's own menu, give the whole text.
    const std::unique_ptr<QMenu> menu(pane.view.CreateStandardContextMenu());
    QStringList actions;
    for (QAction* action : menu->actions()) actions << action->text();
    QCOMPARE(actions, QStringList({"&Copy", "Select All"}));
    menu->actions().at(1)->trigger();
    menu->actions().at(0)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), pane.view.PlainText());
}

void PaneLayoutTest::appendedTextMovesNothingAbove()
{
    // What a load does: text appended to the last paragraph, and paragraphs after it.
    Pane pane;
    pane.Rtf(TibetanParagraphs(3).toStdString());
    for (std::size_t p = 0; p < pane.Count(); ++p) pane.Lines(p);
    const qreal secondTop = pane.view.Layout().Top(1);
    const qreal lastTop = pane.view.Layout().Top(pane.Count() - 1);
    const qreal height = pane.view.Layout().Height();

    PaneText& text = pane.view.Text();
    const QByteArray more = QByteArray("ka-kha-ga-!-").repeated(30);
    const std::uint16_t style = text.AddStyle({"Zhonkar", 48});
    text.Append(std::string_view(more.constData(), more.size()), style,
                text.AddCharset("macintosh"));
    text.EndParagraph();
    text.Append(std::string_view("ka-", 3), style, text.AddCharset("macintosh"));
    pane.view.Appended();
    QCOMPARE(pane.view.Layout().Top(1), secondTop);
    QCOMPARE(pane.view.Layout().Top(pane.Count() - 2), lastTop);  // the one that grew
    QVERIFY(pane.Lines(pane.Count() - 2).lineCount() > 3);
    QVERIFY(pane.view.Layout().Height() > height);
}

void PaneLayoutTest::laidOutWhenNeeded()
{
    Pane pane;
    pane.Rtf(TibetanParagraphs(4'000).toStdString());
    QVERIFY(!pane.view.Layout().IsComplete());
    pane.view.repaint();  // draws the first screen
    const std::size_t laidOut = pane.view.Layout().LaidOutCount();
    QVERIFY2(laidOut > 0 && laidOut < 20, qPrintable(QString::number(laidOut)));

    // The rest is laid out while the window waits; then the size is the sum of the paragraphs'.
    QTRY_VERIFY_WITH_TIMEOUT(pane.view.Layout().IsComplete(), 60'000);
    qreal total = 0;
    for (std::size_t p = 0; p < pane.Count(); ++p)
        total += pane.view.Layout().Top(p + 1) - pane.view.Layout().Top(p);
    const qreal margins = 2 * PaneLayout::kMargin;
    QCOMPARE(pane.view.Layout().Height(), total + margins);
    QCOMPARE(pane.view.verticalScrollBar()->maximum(),
             qCeil(total + margins - pane.view.viewport()->height()));
    // A paragraph laid out in the background keeps its height when it is drawn.
    const qreal middle = pane.view.Layout().Top(2001) - pane.view.Layout().Top(2000);
    pane.Lines(2000);
    QCOMPARE(pane.view.Layout().Top(2001) - pane.view.Layout().Top(2000), middle);
}

void PaneLayoutTest::keptLaidOutNearTheViewOnly()
{
    Pane pane;
    pane.Rtf(TibetanParagraphs(20'000).toStdString());
    // Paged through from top to bottom, the pane keeps the lines of a few screens.
    QScrollBar* bar = pane.view.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        QTest::keyClick(&pane.view, Qt::Key_PageDown);
        pane.view.repaint();
        if (bar->value() > bar->maximum() / 20) break;  // far enough to have passed the cache
    }
    QVERIFY(pane.view.Layout().Top(pane.view.Layout().ParagraphAt(pane.view.ScrollTop())) > 0);
    QVERIFY2(pane.view.Layout().LaidOutCount() <= 512,
             qPrintable(QString::number(pane.view.Layout().LaidOutCount())));
    // What the pane shows is laid out.
    const std::size_t top = pane.view.Layout().ParagraphAt(pane.view.ScrollTop());
    QVERIFY(top > 600);
    QVERIFY(DarkPixels(pane.view.viewport()->grab().toImage()) > 100);
}

void PaneLayoutTest::topOfThePaneStaysInPlace()
{
    Pane pane;
    pane.Rtf(TibetanParagraphs(4'000).toStdString());
    // Scrolled far down at once: the paragraphs above are estimated, not laid out.
    QScrollBar* bar = pane.view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    pane.view.repaint();
    const PanePosition top = pane.view.PositionAt(QPoint(5, 5));
    QVERIFY(top.paragraph > 1000);
    const qreal shownAt = pane.view.Layout().Top(top.paragraph) - pane.view.ScrollTop();

    QTRY_VERIFY_WITH_TIMEOUT(pane.view.Layout().IsComplete(), 60'000);
    pane.view.repaint();
    const qreal now = pane.view.Layout().Top(top.paragraph) - pane.view.ScrollTop();
    QVERIFY2(qAbs(now - shownAt) <= 1, qPrintable(QString::number(now - shownAt)));
    QCOMPARE(pane.view.PositionAt(QPoint(5, 5)).paragraph, top.paragraph);
}

void PaneLayoutTest::newWidthAndFontLayOutAgain()
{
    Pane pane;
    pane.Rtf(TibetanParagraphs(3).toStdString());
    const int narrow = pane.Lines(0).lineCount();
    pane.view.resize(600, 265);
    QApplication::processEvents();
    const int wide = pane.Lines(0).lineCount();
    QVERIFY2(wide < narrow, qPrintable(QString("%1 %2").arg(narrow).arg(wide)));
    QVERIFY(pane.Lines(0).lineAt(0).naturalTextWidth() > 297);

    // The plain text of the input pane takes the pane's own font.
    Pane plain(QStringLiteral("DejaVu Sans"), 11);
    plain.Plain(QByteArray("KA KHA GA ").repeated(40));
    const int small = plain.Lines(0).lineCount();
    QFont big = plain.view.font();
    big.setPixelSize(22);
    plain.view.setFont(big);
    QVERIFY(plain.Lines(0).lineCount() > small);
}

QTEST_MAIN(PaneLayoutTest)
#include "PaneLayoutTest.moc"
