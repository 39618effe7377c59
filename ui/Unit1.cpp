#include "ui/Unit1.h"

#include <QFileInfo>
#include <QMenu>

#include "outputs/Registry.h"
#include "platform/FileStream.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"
#include "ui/PaneLayout.h"

namespace acip {

CConvertACIP* ConvertACIP = nullptr;
TForm1* Form1 = nullptr;

namespace {

// Whether fileName names a file that can be opened for reading. Only regular files are tried:
// opening a pipe would wait for a writer.
bool CanOpen(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile()) return false;
    try {
        const FileStream probe(qt::LocalFileName(fileName), fmOpenRead | fmShareDenyNone);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace

TForm1::TForm1(CConvertACIP& converter, const WindowServices& services, QWidget* parent)
    : QWidget(parent), converter_(converter), services_(services)
{
    setupUi(this);
    qt::ApplyFontHeights(*this);
    for (QTextEdit* pane : {RichEdit1, RichEdit2}) new PaneLayout(*pane);  // owned by the document
    move(187, 171);  // the form's designed position; uic applies only the size of a window

    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler(&TForm1::Button1Click); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunHandler(&TForm1::Button2Click); });
    connect(Button3, &QPushButton::clicked, this, [this] { RunHandler(&TForm1::Button3Click); });
    RichEdit2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        CreateOutputMenu()->exec(RichEdit2->viewport()->mapToGlobal(at));
    });

    connect(&loader_, &PaneLoader::Progress, this, &TForm1::ShowLoading);
    connect(&loader_, &PaneLoader::Idle, this, &TForm1::LoadingEnded);

    Edit1->setText(QStringLiteral("lama.acp"));
    Edit2->setText(QStringLiteral("lama.acp.rtf"));
    loader_.Load(*RichEdit1, Edit1->text());
}

void TForm1::RunHandler(void (TForm1::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        services_.errorDisplay.ShowException(error);
    }
}

void TForm1::Button1Click()
{
    const auto chosen =
        services_.fileDialog.GetOpenFileName(this, QStringLiteral("Select ACIP file to Convert"));
    if (!chosen) return;
    Edit1->setText(*chosen);
    Edit2->setText(*chosen + QStringLiteral(".rtf"));
    loader_.Load(*RichEdit1, Edit1->text());
    // The output pane shows the input's document only when there is one already.
    if (CanOpen(Edit2->text())) loader_.Load(*RichEdit2, Edit2->text());
}

void TForm1::Button2Click()
{
    const auto chosen = services_.fileDialog.GetOpenFileName(
        this, QStringLiteral("Select File to Write Converted ACIP File"));
    // The input file itself is refused without a message when its path text is the same.
    if (!chosen || *chosen == Edit1->text()) return;
    Edit2->setText(*chosen);
    loader_.Load(*RichEdit2, Edit2->text());
}

void TForm1::Button3Click()
{
    RequireRegularFile(Edit1->text());
    RequireRegularFile(Edit2->text());
    ConvertHooks hooks;
    hooks.status = [this](const std::string& text) { ShowStatus(text); };
    hooks.clearOutput = [this] { loader_.Clear(*RichEdit2); };
    converter_.ConvertFile(qt::LocalFileName(Edit1->text()), qt::LocalFileName(Edit2->text()),
                           hooks);
    loader_.Load(*RichEdit2, Edit2->text());
}

void TForm1::TibViewClick()
{
    SetOutputFont(QStringLiteral("Zhonkar"), 30);
}

void TForm1::EngViewClick()
{
    SetOutputFont(QStringLiteral("MS Sans Serif"), 12);
}

void TForm1::SaveUnicodeRtfClick()
{
    const std::string document = qt::LocalFileName(Edit2->text());
    const OutputFormat& unicodeRtf = OutputFormatNamed("unicode-rtf");
    const auto chosen = services_.fileDialog.GetSaveFileName(
        this, QStringLiteral("Save as Unicode RTF"),
        qt::ShownFileName(unicodeRtf.pathFor(qt::LocalFileName(Edit1->text()), document)));
    if (!chosen) return;
    RequireRegularFile(*chosen);
    const std::string target = qt::LocalFileName(*chosen);
    OutputGuard(qt::LocalFileName(Edit1->text())).Add(target);
    WriteOutputsOf(document, {{std::string(unicodeRtf.name), target}});
}

void TForm1::SetOutputFont(const QString& family, int height)
{
    QFont font = RichEdit2->font();
    font.setFamilies({family});
    qt::SetFontHeight(font, height);
    RichEdit2->setFont(font);
}

std::unique_ptr<QMenu> TForm1::CreateOutputMenu()
{
    std::unique_ptr<QMenu> menu(RichEdit2->createStandardContextMenu());
    menu->addSeparator();
    connect(menu->addAction(tr("Tibetan View")), &QAction::triggered, this,
            [this] { RunHandler(&TForm1::TibViewClick); });
    connect(menu->addAction(tr("English View")), &QAction::triggered, this,
            [this] { RunHandler(&TForm1::EngViewClick); });
    menu->addSeparator();
    connect(menu->addAction(tr("Save as Unicode RTF...")), &QAction::triggered, this,
            [this] { RunHandler(&TForm1::SaveUnicodeRtfClick); });
    return menu;
}

void TForm1::ShowStatus(const std::string& text)
{
    // Drawn at once: the conversion holds the event loop.
    SetStatus(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    Label2->repaint();
}

void TForm1::SetStatus(const QString& text)
{
    Label2->setText(text);
    Label2->resize(Label2->sizeHint().width(), Label2->height());  // the label grows with its text
}

void TForm1::ShowLoading(const QString& fileName, int percent)
{
    // What the status line showed before, unless it still shows an earlier load's text.
    if (loadingText_.isEmpty() || Label2->text() != loadingText_)
        statusBeforeLoading_ = Label2->text();
    loadingText_ =
        QStringLiteral("Loading %1: %2%").arg(QFileInfo(fileName).fileName()).arg(percent);
    SetStatus(loadingText_);
}

void TForm1::LoadingEnded()
{
    if (!loadingText_.isEmpty() && Label2->text() == loadingText_) SetStatus(statusBeforeLoading_);
    loadingText_.clear();
}

}  // namespace acip
