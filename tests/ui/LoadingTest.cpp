// Big documents in the window's panes: a document of about 30 MB loads while the window goes on
// taking events and repainting, and arrives whole; loads keep the order of the handlers' steps,
// a pane emptied or loaded anew drops what was still to come into it, and the status line says
// what is being loaded and afterwards shows what it showed before. Speed is measured by
// bench/PaneBench.cpp, not here.

#include <QEvent>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include "tests/ui/TestDoubles.h"
#include "tests/ui/WindowSession.h"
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
    LoadWatcher(TForm1& form, QTextEdit& pane) : form_(form), pane_(pane)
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
    QTextEdit& pane_;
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
};

void LoadingTest::bigDocumentLoadsWhileTheWindowRuns()
{
    constexpr int kParagraphs = 230'000;
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    const QString big = folder.Write("big.rtf", NumberedDocument(kParagraphs));
    QVERIFY(QFileInfo(big).size() > 28'000'000);
    Session session;
    TForm1& form = session.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Click(form.Button3);  // a conversion leaves its text in the status line
    const QString status = form.Label2->text();

    LoadWatcher watcher(form, *form.RichEdit2);
    session.dialogs.answers = {big};
    Click(form.Button2);
    // The handler has returned with the first screen shown and the rest still to come.
    QVERIFY(session.errors.messages.isEmpty());
    QVERIFY(form.IsLoading());
    QVERIFY(form.RichEdit2->document()->blockCount() > 20);
    QCOMPARE(form.RichEdit2->document()->firstBlock().text(), ParagraphText(0));

    QTRY_VERIFY_WITH_TIMEOUT(!form.IsLoading(), 120'000);
    QVERIFY2(watcher.ticks > 3, qPrintable(QString::number(watcher.ticks)));
    QVERIFY2(watcher.paints > 1, qPrintable(QString::number(watcher.paints)));
    QVERIFY2(
        !watcher.statuses.isEmpty() && watcher.statuses.first().startsWith("Loading big.rtf: "),
        qPrintable(watcher.statuses.join(" | ")));
    QCOMPARE(form.Label2->text(), status);

    // Whole: every paragraph, in order, and nothing else.
    const QTextDocument& document = *form.RichEdit2->document();
    QCOMPARE(document.blockCount(), kParagraphs + 1);
    int number = 0;
    for (QTextBlock block = document.firstBlock(); number < kParagraphs; block = block.next())
        QCOMPARE(block.text(), ParagraphText(number++));
    QCOMPARE(document.lastBlock().text(), "");
    QVERIFY(form.RichEdit2->document()->isUndoRedoEnabled());
}

void LoadingTest::loadsKeepTheHandlersOrder()
{
    // Select Input File loads the input pane, then the output pane.
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    const QString input = folder.Write("big.acp", QByteArray("KA KHA GA\r\n").repeated(50'000));
    folder.Write("big.acp.rtf", "{\\rtf1 its document}");
    Session session;
    TForm1& form = session.form;

    session.dialogs.answers = {input};
    Click(form.Button1);
    QVERIFY(form.IsLoading());
    QVERIFY(form.RichEdit1->document()->blockCount() > 1);
    QCOMPARE(form.RichEdit2->toPlainText(), "");  // its turn comes after the input's
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsLoading(), 60'000);
    QCOMPARE(form.RichEdit1->document()->blockCount(), 50'001);
    QCOMPARE(form.RichEdit1->document()->lastBlock().previous().text(), "KA KHA GA");
    QCOMPARE(form.RichEdit2->toPlainText(), "its document");
}

void LoadingTest::interruptedLoadBringsNothingMore_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    // Convert File empties the output pane and shows the new document only.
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
        QTextDocument converted;
        ReadRtf(folder.Read("small.rtf").toStdString(), converted);
        QCOMPARE(form.RichEdit2->toPlainText(), converted.toPlainText());
        QCOMPARE(form.Label2->text(), "Converted input file: 8 characters");
    } else {
        QCOMPARE(session.errors.messages.size(), 1);
        QVERIFY2(session.errors.messages.first().contains(message),
                 qPrintable(session.errors.messages.first()));
        QCOMPARE(form.RichEdit2->toPlainText(), "");
        QCOMPARE(form.Label2->text(), "");
    }
}

QTEST_MAIN(LoadingTest)
#include "LoadingTest.moc"
