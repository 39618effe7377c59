// The output pane draws the glyph fonts through their OpenType layout, as Noto Serif Tibetan
// draws the same syllables in Unicode: a grab of the pane after "Convert File", beside Noto's
// drawing of the Unicode at the same size, the ink of each within 2 pixels of the other's. The
// same codes drawn glyph by glyph, without the layout (their own composed glyphs), differ.

#include <algorithm>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QtTest>

#include "app/common/Locations.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "tests/ui/TestDoubles.h"
#include "tests/ui/WindowSession.h"
#include "ui/Unit1.h"

using namespace acip;

namespace {

using test::Session;

constexpr int kRadius = 2;
constexpr double kGood = 0.95;

// The ink of an image (dark pixels), cropped to where it is.
QImage Ink(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    int left = gray.width(), top = gray.height(), right = -1, bottom = -1;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            if (gray.pixelColor(x, y).value() < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    QImage ink(right - left + 1, bottom - top + 1, QImage::Format_Mono);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            ink.setPixel(x - left, y - top, gray.pixelColor(x, y).value() < 128 ? 1 : 0);
    return ink;
}

bool Inked(const QImage& ink, int x, int y)
{
    return x >= 0 && y >= 0 && x < ink.width() && y < ink.height() && ink.pixelIndex(x, y) == 1;
}

// The share of a's ink within kRadius pixels of b's, their ink aligned at the top left.
double Near(const QImage& a, const QImage& b)
{
    long all = 0, near = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!Inked(a, x, y)) continue;
            ++all;
            bool found = false;
            for (int dy = -kRadius; dy <= kRadius && !found; ++dy)
                for (int dx = -kRadius; dx <= kRadius && !found; ++dx)
                    found = dx * dx + dy * dy <= kRadius * kRadius && Inked(b, x + dx, y + dy);
            near += found;
        }
    return all ? double(near) / all : 0;
}

double FScore(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull()) return 0;
    const double precision = Near(a, b), recall = Near(b, a);
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

QImage Blank(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Text drawn by Qt in a font of the given pixel size (shaped with its OpenType layout).
QImage Drawn(const QString& text, const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    QImage image = Blank(QSize(pixels * 8, pixels * 4));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(pixels, pixels * 2), text);
    return image;
}

// Glyph codes drawn one glyph after another, each by its own glyph of the font: what a renderer
// without OpenType draws.
QImage DrawnGlyphByGlyph(const QString& text, const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    QPointF pen(pixels, pixels * 2);
    for (const QPointF& advance : advances) {
        positions << pen;
        pen += advance;
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    QImage image = Blank(QSize(pixels * 8, pixels * 4));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(), run);
    return image;
}

}  // namespace

class OutputPaneShapingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void syllablesLookAsInNoto_data();
    void syllablesLookAsInNoto();
};

void OutputPaneShapingTest::initTestCase()
{
    const QStringList families = qt::LoadApplicationFonts(qt::ShownFileName(FindFontFolder()));
    QVERIFY2(families.contains("Zhonkar"), qPrintable(families.join(", ")));
    QVERIFY2(QFontDatabase::families().contains("Noto Serif Tibetan"),
             "Noto Serif Tibetan is not installed (fonts-noto-core)");
}

void OutputPaneShapingTest::syllablesLookAsInNoto_data()
{
    QTest::addColumn<QByteArray>("prefix");  // the Prefix table
    QTest::addColumn<QByteArray>("acip");
    QTest::addColumn<QString>("unicode");
    // SA's U floated low and left of the letter; BSGRUBS's U hung under its stack with a gap.
    QTest::newRow("SU") << QByteArray("S t\n") << QByteArray("SU") << QString("\u0f66\u0f74");
    QTest::newRow("BSGRUBS") << QByteArray("B y\nBSGR yA\xe5\nBS yt\n") << QByteArray("BSGRUBS")
                             << QString("\u0f56\u0f66\u0f92\u0fb2\u0f74\u0f56\u0f66");
}

void OutputPaneShapingTest::syllablesLookAsInNoto()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, acip);
    QFETCH(QString, unicode);
    test::WorkFolder work;
    work.Write("Prefix.txt", prefix);
    work.Write("Sanskrit.txt", "");
    work.Write("Xtras.txt", "");
    work.Write("Suffix.txt", "BS yt\n");
    work.Write("lama.acp", acip + "\r\n");
    Session session;
    QVERIFY(test::Convert(session.form));
    PaneView* pane = session.form.RichEdit2;
    QVERIFY(!pane->PlainText().trimmed().isEmpty());

    // The pane shows the syllable's codes in Zhonkar (the tsheg of the line end aside).
    const QFont shown = test::FontAt(*pane, {0, 0});
    QCOMPARE(QFontInfo(shown).family(), "Zhonkar");
    const int pixels = QFontInfo(shown).pixelSize();
    QVERIFY(pixels > 10);
    QString codes = pane->PlainText().trimmed();
    codes.chop(1);  // the tsheg
    const QImage grab = Ink(pane->viewport()->grab().toImage());
    QVERIFY(!grab.isNull());
    const QImage noto = Ink(Drawn(unicode, "Noto Serif Tibetan", pixels));
    const QImage withoutLayout = Ink(DrawnGlyphByGlyph(codes, "Zhonkar", pixels));
    const QImage tsheg = Ink(Drawn(unicode + QChar(0x0F0B), "Noto Serif Tibetan", pixels));

    // The grab holds the syllable and its tsheg: Noto's drawing of both.
    const double shaped = FScore(grab, tsheg);
    QVERIFY2(shaped >= kGood, qPrintable(QString("F %1").arg(shaped)));
    const double fallback = FScore(withoutLayout, noto);
    QVERIFY2(fallback < kGood, qPrintable(QString("F %1").arg(fallback)));
    QVERIFY(FScore(Ink(Drawn(codes, "Zhonkar", pixels)), noto) >= kGood);
}

QTEST_MAIN(OutputPaneShapingTest)
#include "OutputPaneShapingTest.moc"
