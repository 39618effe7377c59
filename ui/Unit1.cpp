#include "ui/Unit1.h"

#include <QFileInfo>
#include <QMenu>
#include <QShortcut>

#include "platform/FileStream.h"
#include "platform/qt/FileName.h"
#include "platform/qt/Fonts.h"

namespace acip {

CConvertACIP* ConvertACIP = nullptr;
TForm1* Form1 = nullptr;

namespace {

// The size the form is designed at; the panes take what the window has more or less.
constexpr QSize kDesignedSize(696, 480);
// The smallest size at which every control is seen whole and none covers another.
constexpr QSize kMinimumSize(640, 320);
// The room that the designed window leaves between its controls and its edges.
constexpr int kEdge = 16;
// How often the status line shows the progress of a conversion.
constexpr int kStatusMilliseconds = 100;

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

QString Local(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TForm1::TForm1(CConvertACIP& converter, const WindowServices& services, const WindowStart& start,
               QWidget* parent)
    : QWidget(parent), services_(services), tables_(start.tables), conversion_(converter)
{
    setupUi(this);
    qt::ApplyFontHeights(*this);
    move(187, 171);  // the form's designed position; uic applies only the size of a window
    CancelButton->hide();
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        designed_[control] = control->geometry();
    setMinimumSize(kMinimumSize);

    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler(&TForm1::Button1Click); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunHandler(&TForm1::Button2Click); });
    connect(Button3, &QPushButton::clicked, this, [this] { RunHandler(&TForm1::Button3Click); });
    connect(CancelButton, &QPushButton::clicked, this, &TForm1::CancelClick);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TForm1::CancelClick);
    RichEdit2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        CreateOutputMenu()->exec(RichEdit2->viewport()->mapToGlobal(at));
    });

    connect(&loader_, &PaneLoader::Progress, this, &TForm1::ShowLoading);
    connect(&loader_, &PaneLoader::Idle, this, &TForm1::LoadingEnded);
    loader_.SetErrorHandler(
        [this](const std::exception& error) { services_.errorDisplay.ShowException(error); });
    connect(&conversion_, &BackgroundConversion::Finished, this, &TForm1::ConversionEnded);
    statusTimer_.setInterval(kStatusMilliseconds);
    connect(&statusTimer_, &QTimer::timeout, this, &TForm1::ShowConversionStatus);

    SetStatus(Local(tables_.message));
    if (start.input.isEmpty()) {
        Edit1->setText(QStringLiteral("lama.acp"));
        Edit2->setText(QStringLiteral("lama.acp.rtf"));
        loader_.Load(*RichEdit1, Edit1->text());
        return;
    }
    // As if chosen with "Select Input File": a file that can't be loaded is an error of that
    // choice, and the window stays.
    Edit1->setText(start.input);
    Edit2->setText(start.output.isEmpty() ? start.input + QStringLiteral(".rtf") : start.output);
    try {
        loader_.Load(*RichEdit1, Edit1->text());
        if (CanOpen(Edit2->text())) loader_.Load(*RichEdit2, Edit2->text());
    } catch (const std::exception& error) {
        services_.errorDisplay.ShowException(error);
    }
}

TForm1::~TForm1() = default;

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
    if (conversion_.IsRunning()) return;
    // Without a table every cluster would go out as Latin text: that is no conversion.
    if (!tables_.usable) throw NoTablesError(tables_.message);
    RequireRegularFile(Edit1->text());
    RequireRegularFile(Edit2->text());
    const std::string input = qt::LocalFileName(Edit1->text());
    const std::string output = qt::LocalFileName(Edit2->text());
    FileStream::RefuseUnwritable(output);
    const std::optional<std::string> warning = InputWarning(input);

    converting_ = Edit2->text();
    conversion_.Start(input, output);
    SetConverting(true);
    if (warning) services_.errorDisplay.ShowWarning(Local(*warning));
}

void TForm1::CancelClick()
{
    if (conversion_.IsRunning()) conversion_.Cancel();
}

void TForm1::SetConverting(bool converting)
{
    for (QWidget* control : {Button1, Button2, Button3}) control->setEnabled(!converting);
    for (QLineEdit* path : {Edit1, Edit2}) path->setReadOnly(converting);
    CancelButton->setVisible(converting);
    if (converting)
        statusTimer_.start();
    else
        statusTimer_.stop();
}

void TForm1::ShowConversionStatus()
{
    if (const auto text = conversion_.TakeStatus())
        SetStatus(QString::fromLatin1(text->data(), static_cast<qsizetype>(text->size())));
}

void TForm1::ConversionEnded()
{
    ShowConversionStatus();  // the end text, or the last one before the conversion stopped
    SetConverting(false);
    switch (conversion_.LastOutcome()) {
    case BackgroundConversion::Outcome::Done: RunHandler(&TForm1::ShowNewDocument); break;
    case BackgroundConversion::Outcome::Cancelled:
        SetStatus(QStringLiteral("Conversion cancelled: %1 is as it was")
                      .arg(QFileInfo(converting_).fileName()));
        break;
    case BackgroundConversion::Outcome::Failed:
        services_.errorDisplay.ShowException(FileError(conversion_.LastError()));
        break;
    }
}

void TForm1::ShowNewDocument()
{
    loader_.Load(*RichEdit2, converting_);
}

void TForm1::TibViewClick()
{
    SetOutputView(QStringLiteral("Zhonkar"), 30, true);
}

void TForm1::EngViewClick()
{
    SetOutputView(QStringLiteral("MS Sans Serif"), 12, false);
}

void TForm1::SetOutputView(const QString& family, int height, bool glyphFontsKept)
{
    // The pane's font, and the font its text is drawn in: all of it, or in the Tibetan view the
    // text in the glyph fonts (which keep their family) and the text without a font of its own.
    QFont font = RichEdit2->font();
    font.setFamilies({family});
    qt::SetFontHeight(font, height);
    RichEdit2->setFont(font);
    RichEdit2->SetViewFont(ViewFont{family, height, glyphFontsKept});
}

void TForm1::SaveUnicodeRtfClick()
{
    const std::optional<PaneView::Source>& shown = RichEdit2->ShownFile();
    if (!shown) throw FileError("cannot save as Unicode RTF: the output pane shows no document");
    const std::string document = qt::LocalFileName(shown->fileName);
    const QFileInfo now(shown->fileName);
    if (!now.isFile() || now.size() != shown->size || now.lastModified() != shown->modified)
        throw FileError("cannot save '" + document +
                        "' as Unicode RTF: it has changed since the output pane showed it");
    RefuseForeignDocument(document);

    const auto chosen = services_.fileDialog.GetSaveFileName(
        this, QStringLiteral("Save as Unicode RTF"), Local(UnicodeDocumentPathFor(qt::LocalFileName(Edit1->text()), document)));
    if (!chosen) return;
    RequireRegularFile(*chosen);
    WriteUnicodeDocument(document, qt::LocalFileName(*chosen), qt::LocalFileName(Edit1->text()));
}

std::unique_ptr<QMenu> TForm1::CreateOutputMenu()
{
    std::unique_ptr<QMenu> menu(RichEdit2->CreateStandardContextMenu());
    menu->addSeparator();
    connect(menu->addAction(tr("Tibetan View")), &QAction::triggered, this,
            [this] { RunHandler(&TForm1::TibViewClick); });
    connect(menu->addAction(tr("English View")), &QAction::triggered, this,
            [this] { RunHandler(&TForm1::EngViewClick); });
    menu->addSeparator();
    QAction* save = menu->addAction(tr("Save as Unicode RTF..."));
    save->setEnabled(!conversion_.IsRunning());
    connect(save, &QAction::triggered, this, [this] { RunHandler(&TForm1::SaveUnicodeRtfClick); });
    return menu;
}

void TForm1::SetStatus(const QString& text)
{
    status_ = text;
    ShowStatus();
}

void TForm1::ShowStatus()
{
    // The label grows with its text up to the window's edge (a longer text shows its start and
    // its end, and the whole of it as the label's tip), and is as tall as its font's lines,
    // descenders included.
    const QRect designed = designed_[Label2];
    const int room = std::max(designed.width(), width() - designed.x() - kEdge);
    const QString shown = Label2->fontMetrics().elidedText(status_, Qt::ElideMiddle, room);
    Label2->setText(shown);
    Label2->setToolTip(shown == status_ ? QString() : status_);
    Label2->resize(
        shown.isEmpty() ? designed.width() : std::max(Label2->sizeHint().width(), designed.width()),
        std::max(Label2->fontMetrics().height(), designed.height()));
}

void TForm1::ShowLoading(const QString& fileName, int percent)
{
    if (conversion_.IsRunning()) return;  // the conversion's progress is shown
    // What the status line showed before, unless it still shows an earlier load's text.
    if (loadingText_.isEmpty() || status_ != loadingText_) statusBeforeLoading_ = status_;
    loadingText_ =
        QStringLiteral("Loading %1: %2%").arg(QFileInfo(fileName).fileName()).arg(percent);
    SetStatus(loadingText_);
}

void TForm1::LoadingEnded()
{
    if (!loadingText_.isEmpty() && status_ == loadingText_) SetStatus(statusBeforeLoading_);
    loadingText_.clear();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOutControls();
    ShowStatus();
}

void TForm1::LayOutControls()
{
    // The panes share what the window has more or less than its designed size, the left one
    // half of the width; what stands above the right pane moves with it.
    const int dx = width() - kDesignedSize.width();
    const int dy = height() - kDesignedSize.height();
    const int half = dx / 2;
    auto place = [this](QWidget* control, int x, int width, int height) {
        const QRect designed = designed_[control];
        control->setGeometry(designed.x() + x, designed.y(), designed.width() + width,
                             designed.height() + height);
    };
    place(RichEdit1, 0, half, dy);
    place(Edit1, 0, half, 0);
    place(RichEdit2, half, dx - half, dy);
    place(Edit2, half, dx - half, 0);
    place(Button2, half, 0, 0);
    place(Button3, half, 0, 0);
}

}  // namespace acip
