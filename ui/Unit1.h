#pragma once

// Unit1: the main window TForm1, and the start-up objects of the desktop program.
//
// The window chooses an input and an output file, shows the input as plain text in RichEdit1 and
// an RTF document rendered in RichEdit2, runs a conversion with "Convert File" and shows its
// progress texts in the status line Label2. The conversion runs beside the window, which goes on
// repainting and taking input; Escape or the status line's "Cancel" button ends it and leaves the
// earlier document as it was. It keeps no state beyond its widgets, but for a load into a pane or
// a conversion that is still going on: the paths are the texts of Edit1 and Edit2, read afresh
// whenever they are needed.

#include <map>
#include <memory>
#include <string>

#include <QTimer>
#include <QWidget>

#include "engine/ConvertACIP.h"
#include "platform/qt/ErrorDisplay.h"
#include "platform/qt/FileDialog.h"
#include "ui/Conversion.h"
#include "ui/PaneView.h"
#include "ui/Panes.h"
#include "ui_Unit1.h"

class QMenu;

namespace acip {

// What the window needs of the platform besides its widgets.
struct WindowServices {
    qt::FileDialog& fileDialog;
    qt::ErrorDisplay& errorDisplay;
};

// What the window starts with.
struct WindowStart {
    // The input to show, as if chosen with "Select Input File" (Edit2 then names its document,
    // or output when that is given); empty: "lama.acp" of the current folder, whose document is
    // "lama.acp.rtf".
    QString input;
    QString output;
    TablesCheck tables;  // said in the status line at start
};

class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    // Builds the window from its form and shows start's input: by default puts "lama.acp" into
    // Edit1 and "lama.acp.rtf" into Edit2, and loads Edit1's file from the current directory into
    // RichEdit1; raises FileError when that file can't be loaded, and then there is no window. An
    // input that start names and that can't be loaded is shown as an error of the window's.
    // Conversions use converter.
    TForm1(CConvertACIP& converter, const WindowServices& services, const WindowStart& start = {},
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The handlers. Each raises an error when a file can't be opened, loaded or written, after
    // what it did before the failure; the buttons and the menu run them through the error
    // display, so that the window stays usable.
    void Button1Click();  // Select Input File
    void Button2Click();  // Select Output File
    // Convert File: starts the conversion of Edit1's file into Edit2's, refused when no table
    // could be opened or the document is write-protected; its errors, and a warning for an input
    // that looks like no ACIP text, go to the error display. When it is complete, RichEdit2
    // shows the new document; until then the earlier one.
    void Button3Click();
    void CancelClick();   // ends the conversion that goes on, if any
    void TibViewClick();  // output pane in "Zhonkar", cell height 30
    void EngViewClick();  // output pane in "MS Sans Serif", cell height 12
    // Save as Unicode RTF: writes the document that the output pane shows again with its Tibetan
    // in Unicode, to a file the user chooses (proposed: beside it, ".unicode.rtf" for ".rtf"). A
    // pane that shows no document of this program, or one that has changed since it was shown,
    // is refused, and so are the input file and the document itself as the target.
    void SaveUnicodeRtfClick();

    // The output pane's context menu: the pane's own actions, then the two views and "Save as
    // Unicode RTF...".
    std::unique_ptr<QMenu> CreateOutputMenu();

    // Whether a file is still being loaded into a pane. Handlers load the start of a file at
    // once and the rest while the window takes its events; meanwhile the status line says what
    // is being loaded, and afterwards it shows again what it showed before.
    bool IsLoading() const { return loader_.IsLoading(); }
    // Whether a conversion is going on. Meanwhile the file choosers and "Convert File" are
    // disabled, and the status line shows the conversion's progress at most ten times a second.
    bool IsConverting() const { return conversion_.IsRunning(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RunHandler(void (TForm1::*handler)());
    void ConversionEnded();
    void ShowNewDocument();  // the document of the conversion that has ended
    void ShowConversionStatus();
    void SetConverting(bool converting);
    void SetStatus(const QString& text);
    void ShowStatus();
    void ShowLoading(const QString& fileName, int percent);
    void LoadingEnded();
    void SetOutputView(const QString& family, int height, bool glyphFontsKept);
    void LayOutControls();

    WindowServices services_;
    TablesCheck tables_;
    PaneLoader loader_;
    BackgroundConversion conversion_;
    QTimer statusTimer_;
    QString converting_;   // the document of the conversion going on, as Edit2 named it
    QString status_;       // the status line's text, which it shows as far as there is room
    QString loadingText_;  // the status text of the load going on, if any
    QString statusBeforeLoading_;
    std::map<QWidget*, QRect> designed_;  // the controls' places at the window's designed size
};

// The application's title, set by the main routine: the caption of the program's error messages.
inline constexpr char kApplicationTitle[] = "ACIP to Drokvar Conversion Program";

// The start-up objects, made by the main routine in this order and kept until the program ends.
extern CConvertACIP* ConvertACIP;
extern TForm1* Form1;

}  // namespace acip
