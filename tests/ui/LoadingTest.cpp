// Big documents in the window's panes: a document of over 64 MiB loads while the window goes on
// taking events and repainting, and arrives whole, held in a small multiple of its size with only
// the paragraphs near the view laid out; loads keep the order of the handlers' steps, a pane
// emptied or loaded anew drops what was still to come into it, a file that changes while it is
// read is an error, plain text ends its lines as the converter does, and the status line says
// what is being loaded and afterwards shows what it showed before. Speed and memory are measured
// by bench/PaneBench.cpp, not here.

#include <QEvent>
#include <QTimer>
#include <QtTest>

#include "tests/ui/TestDoubles.h"
#include "tests/ui/WindowSession.h"
#include "ui/PaneText.h"
#include "ui/RtfReader.h"

using namespace acip;
using test::Click;
using test::Session;
using test::WriteStartFiles;

namespace {

// Paragraph number of a big document: its number in the Latin font, then Tibetan in Zhonkar.
QString ParagraphText(int number)
{
    return QString::number(number) + QStringLiteral("ka-kha-ga-nga-! ca-cha-ja-nya-! ").repeated(3);
}

// An RTF document of the given paragraphs, as the converter writes its fonts.
QByteArray NumberedDocument(int paragraphs)
{
    QByteArray rtf =
        "{\\rtf1\\mac {\\fonttbl {\\f3\\fnil Geneva;}{\\f44\\fnil Zhonmig;}"
        "{\\f46\\fnil ZhonkarPlus;}{\\f42\\fnil Zhonkar;}}";
    rtf.reserve(paragraphs * 130);
    const QByteArray tibetan = QByteArray("ka-kha-ga-nga-! ca-cha-ja-nya-! ").repeated(3);
    for (int i = 0; i < paragraphs; ++i)
        rtf += "{\\f3\\fs24 " + QByteArray::number(i) + "}{\\f42\\fs48 " + tibetan + "}\\par\r\n";
    return rtf + "}";
}

// Counts what happens while the window loads: timer ticks, repaints of a pane, status texts.
class LoadWatcher : public QObject {
public:
    LoadWatcher(TForm1& form, PaneView& pane) : form_(form), pane_(pane)
    {
        pane.viewport()->installEventFilter(this);
        tick_.setInterval(5);
        connect(&tick_, &QTimer::timeout, this, [this] {
            if (!form_.IsLoading()) return;
            ++ticks;
            if (statuses.isEmpty() || statuses.last() != form_.Label2->text())
                statuses << form_.Label2->text();
        });
        tick_.start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == pane_.viewport() && event->type() == QEvent::Paint && form_.IsLoading())
            ++paints;
        return false;
    }

    int ticks = 0;
    int paints = 0;
    QStringList statuses;

private:
    TForm1& form_;
    PaneView& pane_;
    QTimer tick_;
};

}  // namespace

class LoadingTest : public QObject {
    Q_OBJECT

private slots:
    void bigDocumentLoadsWhileTheWindowRuns();
    void loadsKeepTheHandlersOrder();
    void interruptedLoadBringsNothingMore_data();
    void interruptedLoadBringsNothingMore();
    void fileThatChangesWhileReadIsAnError();
    void plainTextLineEnds();
};

void LoadingTest::bigDocumentLoadsWhileTheWindowRuns()
{
    constexpr int kParagraphs = 520'000;
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    const QString big = folder.Write("big.rtf", NumberedDocument(kParagraphs));
    const qint64 size = QFileInfo(big).size();
    QVERIFY(size > 64 * 1024 * 1024);
    Session session;
    TForm1& form = session.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(test::Convert(form));  // a conversion leaves its text in the status line
    const QString status = form.Label2->text();

    PaneView& pane = *form.RichEdit2;
    LoadWatcher watcher(form, pane);
    session.dialogs.answers = {big};
    Click(form.Button2);
    // The handler has returned with the first screen shown and the rest still to come.
    QVERIFY(session.errors.messages.isEmpty());
    QVERIFY(form.IsLoading());
    QVERIFY(pane.Text().ParagraphCount() > 20);
    QCOMPARE(pane.Text().Text(0), ParagraphText(0));

    QTRY_VERIFY_WITH_TIMEOUT(!form.IsLoading(), 300'000);
    QVERIFY2(watcher.ticks > 3, qPrintable(QString::number(watcher.ticks)));
    QVERIFY2(watcher.paints > 1, qPrintable(QString::number(watcher.paints)));
    QVERIFY2(
        !watcher.statuses.isEmpty() && watcher.statuses.first().startsWith("Loading big.rtf: "),
        qPrintable(watcher.statuses.join(" | ")));
    QCOMPARE(form.Label2->text(), status);
    QVERIFY(session.errors.messages.isEmpty());

    // Whole: every paragraph, in order, and nothing else.
    const PaneText& text = pane.Text();
    QCOMPARE(text.ParagraphCount(), std::size_t{kParagraphs + 1});
    for (int number = 0; number < kParagraphs; ++number)
        QCOMPARE(text.Text(static_cast<std::size_t>(number)), ParagraphText(number));
    QCOMPARE(text.Text(kParagraphs), "");

    // Held in less than twice the file's size (the file's text bytes, and a few bytes for each
    // paragraph and run); laid out only near what has been seen.
    QVERIFY2(text.MemoryUse() < 2 * static_cast<std::size_t>(size),
             qPrintable(QString("%1 of %2").arg(text.MemoryUse()).arg(size)));
    for (const qreal share : {0.5, 1.0, 0.25}) {
        pane.ScrollTo(pane.Layout().Height() * share);
        pane.repaint();
    }
    QVERIFY2(pane.Layout().LaidOutCount() <= 512,
             qPrintable(QString::number(pane.Layout().LaidOutCount())));
}

void LoadingTest::loadsKeepTheHandlersOrder()
{
    // Select Input File loads the input pane, then the output pane.
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    const QString input = folder.Write("big.acp", QByteArray("KA KHA GA\r\n").repeated(500'000));
    folder.Write("big.acp.rtf", "{\\rtf1 its document}");
    Session session;
    TForm1& form = session.form;

    session.dialogs.answers = {input};
    Click(form.Button1);
    QVERIFY(form.IsLoading());
    QVERIFY(form.RichEdit1->Text().ParagraphCount() > 1);
    QCOMPARE(form.RichEdit2->PlainText(), "");  // its turn comes after the input's
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsLoading(), 60'000);
    const PaneText& text = form.RichEdit1->Text();
    QCOMPARE(text.ParagraphCount(), std::size_t{500'001});
    QCOMPARE(text.Text(text.ParagraphCount() - 2), "KA KHA GA");
    QCOMPARE(form.RichEdit2->PlainText(), "its document");
}

void LoadingTest::interruptedLoadBringsNothingMore_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    // Convert File shows the new document only.
    QTest::newRow("Convert File") << "Button3"
                                  << "";
    // A file that can't be opened leaves the pane empty, and nothing of the earlier one comes.
    QTest::newRow("Select Output File, a missing file")
        << "Button2"
        << "missing.rtf': No such file or directory";
}

void LoadingTest::interruptedLoadBringsNothingMore()
{
    QFETCH(QString, button);
    QFETCH(QString, message);
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA KHA\r\n");
    const QString big = folder.Write("big.rtf", NumberedDocument(60'000));
    Session session;
    TForm1& form = session.form;
    session.dialogs.answers = {big, folder.Path("missing.rtf")};
    Click(form.Button2);
    QVERIFY(form.IsLoading());

    form.Edit2->setText("small.rtf");
    Click(form.findChild<QPushButton*>(button));
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsLoading(), 60'000);
    QTest::qWait(50);
    if (message.isEmpty()) {
        QVERIFY(session.errors.messages.isEmpty());
        PaneText converted;
        ReadRtf(folder.Read("small.rtf").toStdString(), converted);
        QCOMPARE(form.RichEdit2->PlainText(), converted.PlainText());
        QCOMPARE(form.Label2->text(), "Converted input file: 8 characters");
    } else {
        QCOMPARE(session.errors.messages.size(), 1);
        QVERIFY2(session.errors.messages.first().contains(message),
                 qPrintable(session.errors.messages.first()));
        QCOMPARE(form.RichEdit2->PlainText(), "");
        QCOMPARE(form.Label2->text(), "");
    }
}

void LoadingTest::fileThatChangesWhileReadIsAnError()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    const QString big = folder.Write("big.rtf", NumberedDocument(400'000));
    Session session;
    TForm1& form = session.form;
    session.dialogs.answers = {big};
    Click(form.Button2);
    QVERIFY(form.IsLoading());
    const std::size_t shown = form.RichEdit2->Text().ParagraphCount();

    QFile file(big);
    QVERIFY(file.resize(file.size() / 2));  // cut while it is read
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsLoading(), 60'000);
    QCOMPARE(session.errors.messages.size(), 1);
    QVERIFY2(session.errors.messages.first().contains("big.rtf"),
             qPrintable(session.errors.messages.first()));
    // What was read stays shown.
    QVERIFY(form.RichEdit2->Text().ParagraphCount() >= shown);
    QCOMPARE(form.RichEdit2->Text().Text(0), ParagraphText(0));
}

void LoadingTest::plainTextLineEnds()
{
    // CR LF, CR and LF each end a line, also where the file is read in two pieces (of 256 KiB)
    // between a CR and its LF.
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    QByteArray before = (QByteArray(1000, 'A') + "\n").repeated(261);
    before += QByteArray(256 * 1024 - 1 - before.size(), 'A');
    const QString ends = folder.Write("ends.acp", before + "\r\nB\rC\nD\r\n\r\nE");
    // A line longer than a paragraph may be is shown in paragraphs of that length.
    const QString longLine = folder.Write("long.acp", QByteArray(200'000, 'K') + "\r\nEND");
    Session session;
    TForm1& form = session.form;
    session.dialogs.answers = {ends, longLine};
    Click(form.Button1);
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsLoading(), 60'000);
    QCOMPARE(form.RichEdit1->PlainText(), QString::fromLatin1(before) + "\nB\nC\nD\n\nE");

    Click(form.Button1);
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsLoading(), 60'000);
    const PaneText& text = form.RichEdit1->Text();
    QCOMPARE(text.ParagraphCount(), std::size_t{5});  // 65536 * 3 + 3392, and END
    QCOMPARE(text.Length(0), int(PaneText::kMaxParagraphBytes));
    QCOMPARE(text.Text(4), "END");
    QCOMPARE(form.RichEdit1->PlainText().remove('\n'), QString(200'000, 'K') + "END");
}

QTEST_MAIN(LoadingTest)
#include "LoadingTest.moc"
