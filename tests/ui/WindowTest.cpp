// The desktop program's windows, driven headless: start-up, the three buttons with answered file
// dialogs, the status line, errors inside handlers, the output pane's views, and the program's
// start-up as a whole process.

#include <QAbstractTextDocumentLayout>
#include <QDirIterator>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "app/common/Locations.h"
#include "outputs/UnicodeRtf.h"
#include "platform/FileStream.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "tests/ui/TestDoubles.h"
#include "tests/ui/WindowSession.h"
#include "ui/RtfReader.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

using namespace acip;

namespace {

using test::Click;
using test::Session;
using test::WriteStartFiles;
using test::WriteTables;

const QByteArray kSample = "KA KHA GA,\r\n@1 [note] _KA_\r\n";

// What the window shows, to tell whether a handler changed anything.
struct Shown {
    explicit Shown(const TForm1& form)
        : edit1(form.Edit1->text()),
          edit2(form.Edit2->text()),
          input(form.RichEdit1->toPlainText()),
          output(form.RichEdit2->toPlainText()),
          status(form.Label2->text())
    {
    }
    bool operator==(const Shown&) const = default;

    QString edit1, edit2, input, output, status;
};

// Records the text of a label each time it is drawn.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QLabel* label) : label_(label) { label->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && event->type() == QEvent::Paint &&
            (painted.isEmpty() || painted.last() != label_->text()))
            painted << label_->text();
        return false;
    }

    QStringList painted;

private:
    QLabel* label_;
};

QString FirstSystemTrueTypeFont()
{
    QDirIterator fonts(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    return fonts.hasNext() ? fonts.next() : QString();
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void startUpWithLamaAcp_data();
    void startUpWithLamaAcp();
    void startUpWithoutLamaAcp();
    void layout_data();
    void layout();
    void tabOrder();
    void convertButtonTextIsBlack();
    void errorWindow();
    void programStartsAndEnds();
    void convertFile();
    void progressTextsAreDrawnAtOnce();
    void typedPathsAreUsed();
    void failedConversion_data();
    void failedConversion();
    void selectInputFile_data();
    void selectInputFile();
    void inputThatCantBeRead();
    void selectOutputFile_data();
    void selectOutputFile();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void outputViews();
    void saveAsUnicodeRtf();
    void panesWrapLongLines();
    void fontFolders();
    void programFonts();
};

void WindowTest::startUpWithLamaAcp_data()
{
    QTest::addColumn<bool>("withDocument");
    QTest::newRow("without lama.acp.rtf") << false;
    QTest::newRow("with lama.acp.rtf") << true;
}

void WindowTest::startUpWithLamaAcp()
{
    QFETCH(bool, withDocument);
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    if (withDocument) folder.Write("lama.acp.rtf", "{\\rtf1 old document}");

    Session session;
    const TForm1& form = session.form;
    QCOMPARE(form.Edit1->text(), "lama.acp");
    QCOMPARE(form.Edit2->text(), "lama.acp.rtf");
    QCOMPARE(form.RichEdit1->toPlainText(), "KA KHA GA,\n@1 [note] _KA_\n");
    QCOMPARE(form.RichEdit2->toPlainText(), "");
    QCOMPARE(form.Label2->text(), "");
    QVERIFY(session.errors.messages.isEmpty());
    QVERIFY(session.dialogs.titles.isEmpty());
}

void WindowTest::startUpWithoutLamaAcp()
{
    test::WorkFolder folder;
    WriteTables(folder);
    test::ScriptedFileDialog dialogs;
    test::RecordingErrorDisplay errors;
    CConvertACIP converter;
    try {
        TForm1 form(converter, WindowServices{dialogs, errors});
        QFAIL("the window was made without lama.acp");
    } catch (const FileError& error) {
        QCOMPARE(QString(error.what()), "cannot open 'lama.acp': No such file or directory");
    }
    QVERIFY(errors.messages.isEmpty());  // the main routine shows it, not the window
}

void WindowTest::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");

    const QString window = QStringLiteral("MS Sans Serif");
    QTest::newRow("Label1") << "Label1" << QRect(96, 3, 361, 32) << "ACIP to Drokvar Conversion"
                            << "Arial" << 28 << false << false;
    QTest::newRow("Label2") << "Label2" << QRect(135, 54, 3, 16) << "" << window << 15 << false
                            << false;
    QTest::newRow("Button1") << "Button1" << QRect(16, 80, 121, 33) << "Select Input File" << window
                             << 15 << false << false;
    QTest::newRow("RichEdit1") << "RichEdit1" << QRect(16, 160, 289, 265) << "" << window << 11
                               << false << false;
    QTest::newRow("Edit1") << "Edit1" << QRect(16, 120, 289, 21) << "lama.acp" << window << 11
                           << false << false;
    QTest::newRow("RichEdit2") << "RichEdit2" << QRect(368, 160, 297, 265) << ""
                               << "Zhonkar" << 28 << false << false;
    QTest::newRow("Edit2") << "Edit2" << QRect(368, 120, 297, 21) << "lama.acp.rtf" << window << 11
                           << false << false;
    QTest::newRow("Button3") << "Button3" << QRect(504, 8, 121, 49) << "Convert File" << window
                             << 16 << true << true;
    QTest::newRow("Button2") << "Button2" << QRect(368, 80, 121, 33) << "Select Output File"
                             << window << 11 << false << false;
}

void WindowTest::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    Session session;
    const TForm1& form = session.form;
    QCOMPARE(form.windowTitle(), "ACIP Conversion into Drokvar Tibetan Font");
    QCOMPARE(form.size(), QSize(696, 480));
    QCOMPARE(form.font().pixelSize(), 11);

    const auto* widget = form.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    if (const auto* label = qobject_cast<const QLabel*>(widget)) QCOMPARE(label->text(), text);
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        QCOMPARE(button->text(), text);
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) QCOMPARE(edit->text(), text);
    QCOMPARE(widget->font().family(), family);
    QCOMPARE(widget->font().pixelSize(), pixels);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(widget->font().italic(), italic);
}

void WindowTest::tabOrder()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    Session session;
    TForm1& form = session.form;
    const QList<QWidget*> expected = {form.Button1, form.RichEdit1, form.Edit1,  form.RichEdit2,
                                      form.Edit2,   form.Button3,   form.Button2};
    QList<QWidget*> order;
    QWidget* widget = form.Button1;
    do {
        if (expected.contains(widget)) order << widget;
        widget = widget->nextInFocusChain();
    } while (widget != form.Button1 && order.size() <= expected.size());
    QCOMPARE(order, expected);
}

void WindowTest::convertButtonTextIsBlack()
{
    // Under a dark theme button texts are light; "Convert File" keeps its black.
    const QPalette theme = QApplication::palette();
    QPalette dark = theme;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::ButtonText, Qt::white);
    }
    QApplication::setPalette(dark);
    test::WorkFolder folder;
    WriteStartFiles(folder, "KA\r\n");
    {
        Session session;
        const TForm1& form = session.form;
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(form.Button3->palette().color(group, QPalette::ButtonText), QColor(Qt::black));
            QCOMPARE(form.Button1->palette().color(group, QPalette::ButtonText), QColor(Qt::white));
            QCOMPARE(form.Button2->palette().color(group, QPalette::ButtonText), QColor(Qt::white));
        }
    }
    QApplication::setPalette(theme);
}

void WindowTest::errorWindow()
{
    TErrorWin window;
    QVERIFY(!window.isVisible());
    QCOMPARE(window.windowTitle(), "Error!");
    QCOMPARE(window.size(), QSize(534, 240));
    QCOMPARE(window.Label1->text(), "Error opening file!");
    QCOMPARE(window.Label1->font().pixelSize(), 24);
    QCOMPARE(window.Label2->text(), "");
    QCOMPARE(window.Button1->text(), "OK");
    QCOMPARE(window.Button1->geometry(), QRect(184, 136, 105, 41));
    QCOMPARE(window.Button1->font().pixelSize(), 19);

    window.show();
    QVERIFY(window.isVisible());
    Click(window.Button1);
    QVERIFY(!window.isVisible());
}

void WindowTest::programStartsAndEnds()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    // Without lama.acp the error is shown and the program ends, with exit code 0.
    test::WorkFolder empty;
    QProcess failing;
    failing.setProcessEnvironment(environment);
    failing.setWorkingDirectory(empty.Path(""));
    failing.start(DROKVAR_PATH, {});
    QVERIFY(failing.waitForFinished(60'000));
    QCOMPARE(failing.exitStatus(), QProcess::NormalExit);
    QCOMPARE(failing.exitCode(), 0);
    // The message box's title is the application's, set before the main window is made.
    const QByteArray shown = failing.readAllStandardError();
    QVERIFY2(shown.contains("ACIP to Drokvar Conversion Program: "
                            "cannot open 'lama.acp': No such file or directory"),
             shown.constData());

    // With lama.acp the window opens and the program keeps running until it is closed.
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    QProcess running;
    running.setProcessEnvironment(environment);
    running.setWorkingDirectory(folder.Path(""));
    running.start(DROKVAR_PATH, {});
    QVERIFY(running.waitForStarted(60'000));
    QVERIFY2(!running.waitForFinished(2'000), running.readAllStandardError().constData());
    running.kill();
    running.waitForFinished(60'000);
    QVERIFY(!running.readAllStandardError().contains("cannot"));
}

void WindowTest::convertFile()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;

    Click(form.Button3);
    QVERIFY2(session.errors.messages.isEmpty(), qPrintable(session.errors.messages.join('\n')));

    // The document is the converter's, written to Edit2's path in the current folder.
    CConvertACIP reference;
    reference.ConvertFile("lama.acp", "reference.rtf");
    const QByteArray document = folder.Read("lama.acp.rtf");
    QVERIFY(document.startsWith("{\\rtf1\\mac"));
    QCOMPARE(document, folder.Read("reference.rtf"));

    QCOMPARE(form.Label2->text(),
             QString("Converted input file: %1 characters").arg(kSample.size()));
    QVERIFY(form.Label2->width() > 3);  // the status line grows with its text

    const QString shown = form.RichEdit2->toPlainText();
    QVERIFY2(shown.contains("Ä") && shown.contains("@1") && shown.contains("[note]"),
             qPrintable(shown));
    QVERIFY(!shown.contains("rtf1"));  // rendered, not shown as source
    QCOMPARE(form.RichEdit1->toPlainText(), "KA KHA GA,\n@1 [note] _KA_\n");
}

void WindowTest::progressTextsAreDrawnAtOnce()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    folder.Write("long.acp", QByteArray("KA ").repeated(1500));  // 4500 bytes
    Session session;
    TForm1& form = session.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText("long.acp");
    form.Edit2->setText("long.acp.rtf");

    PaintRecorder recorder(form.Label2);
    Click(form.Button3);
    QVERIFY(session.errors.messages.isEmpty());
    const QStringList& painted = recorder.painted;
    const qsizetype at2000 = painted.indexOf("Convert input file: 2000 characters converted.");
    const qsizetype at4000 = painted.indexOf("Convert input file: 4000 characters converted.");
    QVERIFY2(at2000 >= 0 && at4000 > at2000, qPrintable(painted.join(" | ")));
    QCOMPARE(painted.last(), "Converted input file: 4500 characters");
}

void WindowTest::typedPathsAreUsed()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    QVERIFY(QDir().mkdir("sub"));
    folder.Write("sub/b.acp", "GA KA\r\n");
    Session session;
    TForm1& form = session.form;
    form.Edit1->setText("sub/b.acp");
    form.Edit2->setText("typed.rtf");

    Click(form.Button3);
    QVERIFY(session.errors.messages.isEmpty());
    QVERIFY(QFile::exists("typed.rtf"));
    QVERIFY(!QFile::exists("lama.acp.rtf"));
    QCOMPARE(form.Label2->text(), "Converted input file: 7 characters");
    QTextDocument document;
    ReadRtf(folder.Read("typed.rtf").toStdString(), document);
    QCOMPARE(form.RichEdit2->toPlainText(), document.toPlainText());
    QVERIFY(document.toPlainText().contains("Ä"));
}

void WindowTest::failedConversion_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing input") << "missing.acp"
                                   << "lama.acp.rtf"
                                   << "cannot open 'missing.acp': No such file or directory";
    QTest::newRow("output folder missing") << "lama.acp"
                                           << "nodir/x.rtf"
                                           << "cannot create 'nodir/x.rtf'";
    QTest::newRow("output is the input") << "lama.acp"
                                         << "./lama.acp"
                                         << "cannot write './lama.acp'";
}

void WindowTest::failedConversion()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, message);

    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    Click(form.Button3);  // a first conversion fills the output pane and the status line
    const QByteArray document = folder.Read("lama.acp.rtf");
    form.Edit1->setText(input);
    form.Edit2->setText(output);
    const Shown before(form);

    Click(form.Button3);
    QCOMPARE(session.errors.messages.size(), 1);
    QVERIFY2(session.errors.messages.first().startsWith(message),
             qPrintable(session.errors.messages.first()));
    QVERIFY(Shown(form) == before);
    QCOMPARE(folder.Read("lama.acp.rtf"), document);
    QCOMPARE(folder.Read("lama.acp"), kSample);

    // The window stays usable: the next conversion runs.
    form.Edit1->setText("lama.acp");
    form.Edit2->setText("again.rtf");
    Click(form.Button3);
    QCOMPARE(session.errors.messages.size(), 1);
    QCOMPARE(folder.Read("again.rtf"), document);
}

void WindowTest::selectInputFile_data()
{
    QTest::addColumn<bool>("withDocument");
    QTest::newRow("its document exists") << true;
    QTest::newRow("no document yet") << false;
}

void WindowTest::selectInputFile()
{
    QFETCH(bool, withDocument);
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    const QString chosen = folder.Write("a.acp", "GA KHA\n");
    if (withDocument) folder.Write("a.acp.rtf", "{\\rtf1 companion}");
    Session session;
    TForm1& form = session.form;
    Click(form.Button3);
    const QString previous = form.RichEdit2->toPlainText();
    const QString status = form.Label2->text();

    session.dialogs.answers = {chosen};
    Click(form.Button1);
    QVERIFY(session.errors.messages.isEmpty());
    QCOMPARE(session.dialogs.titles, QStringList{"Select ACIP file to Convert"});
    QCOMPARE(session.dialogs.owners, QList<QWidget*>{&form});
    QCOMPARE(form.Edit1->text(), chosen);
    QCOMPARE(form.Edit2->text(), chosen + ".rtf");  // the input's extension stays
    QCOMPARE(form.RichEdit1->toPlainText(), "GA KHA\n");
    QCOMPARE(form.RichEdit2->toPlainText(), withDocument ? QString("companion") : previous);
    QCOMPARE(form.Label2->text(), status);
}

void WindowTest::inputThatCantBeRead()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    const QString missing = folder.Path("missing.acp");

    session.dialogs.answers = {missing};
    Click(form.Button1);
    QCOMPARE(session.errors.messages.size(), 1);
    QVERIFY(session.errors.messages.first().contains("missing.acp': No such file or directory"));
    QCOMPARE(form.Edit1->text(), missing);
    QCOMPARE(form.Edit2->text(), missing + ".rtf");
    QCOMPARE(form.RichEdit1->toPlainText(), "");

    // A pipe is refused at once instead of waiting for a writer.
    const QString pipe = folder.Path("pipe.acp");
    QCOMPARE(QProcess::execute("mkfifo", {pipe}), 0);
    session.dialogs.answers = {pipe};
    Click(form.Button1);
    QCOMPARE(session.errors.messages.size(), 2);
    QVERIFY(session.errors.messages.last().contains("not a regular file"));

    // Nor does a conversion wait on it.
    form.Edit1->setText(pipe);
    Click(form.Button3);
    QCOMPARE(session.errors.messages.size(), 3);
    QVERIFY(session.errors.messages.last().contains("pipe.acp': not a regular file"));

    session.dialogs.answers = {folder.Path("lama.acp")};
    Click(form.Button1);
    QCOMPARE(session.errors.messages.size(), 3);
    QCOMPARE(form.RichEdit1->toPlainText(), "KA KHA GA,\n@1 [note] _KA_\n");
}

void WindowTest::selectOutputFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("message");

    QTest::newRow("the input itself") << "lama.acp" << false << ""
                                      << "";
    QTest::newRow("the input in other letter case") << "LAMA.ACP" << true << "upper"
                                                    << "";
    QTest::newRow("another document") << "other.rtf" << true << "other"
                                      << "";
    QTest::newRow("plain text") << "notes.txt" << true << "{not rtf}"
                                << "";
    QTest::newRow("a new file") << "new.rtf" << true << ""
                                << "new.rtf': No such file or directory";
}

void WindowTest::selectOutputFile()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(QString, pane);
    QFETCH(QString, message);

    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    folder.Write("LAMA.ACP", "{\\rtf1 upper}");
    folder.Write("other.rtf", "{\\rtf1\\b other}");
    folder.Write("notes.txt", "{not rtf}");
    Session session;
    TForm1& form = session.form;
    form.Edit1->setText(folder.Path("lama.acp"));
    Click(form.Button3);
    const Shown before(form);

    session.dialogs.answers = {folder.Path(name)};
    Click(form.Button2);
    QCOMPARE(session.dialogs.titles, QStringList{"Select File to Write Converted ACIP File"});
    if (!accepted) {
        QVERIFY(Shown(form) == before);
        QVERIFY(session.errors.messages.isEmpty());
        return;
    }
    QCOMPARE(form.Edit1->text(), before.edit1);
    QCOMPARE(form.Edit2->text(), folder.Path(name));
    QCOMPARE(form.RichEdit2->toPlainText(), pane);
    if (message.isEmpty()) {
        QVERIFY(session.errors.messages.isEmpty());
    } else {
        QCOMPARE(session.errors.messages.size(), 1);
        QVERIFY2(session.errors.messages.first().contains(message),
                 qPrintable(session.errors.messages.first()));
    }
}

void WindowTest::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Select Input File") << "Button1";
    QTest::newRow("Select Output File") << "Button2";
}

void WindowTest::cancelChangesNothing()
{
    QFETCH(QString, button);
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    Click(form.Button3);
    const Shown before(form);

    Click(form.findChild<QPushButton*>(button));  // no answers queued: the user cancels
    QCOMPARE(session.dialogs.titles.size(), 1);
    QVERIFY(Shown(form) == before);
    QVERIFY(session.errors.messages.isEmpty());
}

void WindowTest::outputViews()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;

    const std::unique_ptr<QMenu> menu = form.CreateOutputMenu();
    QAction* tibetan = nullptr;
    QAction* english = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Tibetan View") tibetan = action;
        if (action->text() == "English View") english = action;
    }
    QVERIFY(tibetan && english);
    QVERIFY(menu->actions().size() > 3);  // the pane's own actions come first

    struct View {
        QAction* action;
        const char* family;
        int cellHeight;
    };
    for (const View& view : {View{english, "MS Sans Serif", 12}, View{tibetan, "Zhonkar", 30}}) {
        view.action->trigger();
        const QFont font = form.RichEdit2->font();
        QCOMPARE(font.family(), view.family);
        // A positive height is the cell height: the font's height in its metrics.
        const int cell = QFontMetrics(font).height();
        QVERIFY2(std::abs(cell - view.cellHeight) <= 2, qPrintable(QString::number(cell)));
    }
}

// Triggers the output menu's action whose text is text.
void TriggerOutputAction(TForm1& form, const QString& text)
{
    const std::unique_ptr<QMenu> menu = form.CreateOutputMenu();
    for (QAction* action : menu->actions())
        if (action->text() == text) return action->trigger();
    QFAIL(qPrintable("no action " + text));
}

void WindowTest::saveAsUnicodeRtf()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, kSample);
    Session session;
    TForm1& form = session.form;
    Click(form.Button3);
    const QByteArray document = folder.Read("lama.acp.rtf");

    // Cancel writes nothing; the dialog proposes the file beside the document.
    TriggerOutputAction(form, "Save as Unicode RTF...");
    QCOMPARE(session.dialogs.titles.last(), "Save as Unicode RTF");
    QCOMPARE(session.dialogs.suggestions, QStringList{"lama.acp.unicode.rtf"});
    QVERIFY(!QFile::exists(folder.Path("lama.acp.unicode.rtf")));

    session.dialogs.answers.push_back(folder.Path("out.unicode.rtf"));
    TriggerOutputAction(form, "Save as Unicode RTF...");
    QVERIFY2(session.errors.messages.isEmpty(), qPrintable(session.errors.messages.join("\n")));
    const QByteArray unicode = folder.Read("out.unicode.rtf");
    QVERIFY(unicode.startsWith(
        QByteArray(UnicodeRtfWriter::kHeader.data(), UnicodeRtfWriter::kHeader.size())));
    QVERIFY(unicode.contains("[note]"));

    // Neither the input nor the document itself is written over.
    for (const char* target : {"lama.acp", "lama.acp.rtf"}) {
        session.dialogs.answers.push_back(folder.Path(target));
        TriggerOutputAction(form, "Save as Unicode RTF...");
        QCOMPARE(session.errors.messages.size(), 1);
        QVERIFY2(session.errors.messages.last().contains("cannot write"),
                 qPrintable(session.errors.messages.last()));
        session.errors.messages.clear();
    }
    QCOMPARE(folder.Read("lama.acp"), kSample);
    QCOMPARE(folder.Read("lama.acp.rtf"), document);
}

void WindowTest::panesWrapLongLines()
{
    test::WorkFolder folder;
    WriteStartFiles(folder, QByteArray("KA KHA GA, ").repeated(30) + "\r\n");
    Session session;
    TForm1& form = session.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Click(form.Button3);
    QVERIFY(session.errors.messages.isEmpty());
    QApplication::processEvents();

    for (QTextEdit* pane : {form.RichEdit1, form.RichEdit2}) {
        const QTextBlock line = pane->document()->firstBlock();
        const QRectF box = pane->document()->documentLayout()->blockBoundingRect(line);
        QVERIFY2(line.layout()->lineCount() > 2, qPrintable(pane->objectName()));
        QVERIFY(box.height() > 2 * line.layout()->lineAt(0).height() - 1);
        // Both scroll bars stay; nothing is wider than the pane.
        QVERIFY(pane->verticalScrollBar()->isVisible());
        QVERIFY(pane->horizontalScrollBar()->isVisible());
        QCOMPARE(pane->horizontalScrollBar()->maximum(), 0);
    }
}

void WindowTest::fontFolders()
{
    qputenv("ACIP_FONT_DIR", "/some/fonts");
    QCOMPARE(qt::ShownFileName(FindFontFolder()), "/some/fonts");
    qunsetenv("ACIP_FONT_DIR");
    // Without it, the fonts installed with the program: the build tree has them in that place.
    for (const char* font : {"Zhonkar.ttf", "Zhonmig.ttf", "ZhonkarPlus.ttf"})
        QVERIFY2(QDir(qt::ShownFileName(FindFontFolder())).exists(font),
                 qPrintable(qt::ShownFileName(FindFontFolder())));

    QCOMPARE(qt::LoadApplicationFonts("/no/such/folder"), QStringList());

    const QString system = FirstSystemTrueTypeFont();
    if (system.isEmpty()) QSKIP("no TrueType font on this machine to load");
    test::WorkFolder folder;
    QVERIFY(QFile::copy(system, folder.Path("a.ttf")));
    folder.Write("broken.ttf", "not a font");
    folder.Write("notes.txt", "not a font either");
    const QStringList families = qt::LoadApplicationFonts(folder.Path(""));
    QCOMPARE(families.size(), 1);
    QVERIFY(!families.first().isEmpty());
}

void WindowTest::programFonts()
{
    const QStringList families = qt::LoadApplicationFonts(qt::ShownFileName(FindFontFolder()));
    for (const char* family : {"Zhonkar", "Zhonmig", "ZhonkarPlus"})
        QVERIFY2(families.contains(family), family);

    // The output pane then draws in the glyph font itself, not in a substitute.
    test::WorkFolder work;
    WriteStartFiles(work, kSample);
    Session session;
    QCOMPARE(QFontInfo(session.form.RichEdit2->font()).family(), "Zhonkar");
    Click(session.form.Button3);
    QTextCursor glyph = session.form.RichEdit2->document()->find("Ä");
    QVERIFY(!glyph.isNull());
    QCOMPARE(QFontInfo(glyph.charFormat().font()).family(), "Zhonkar");
}

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
