#pragma once

// Unit1: the main window TForm1, and the start-up objects of the desktop program.
//
// The window chooses an input and an output file, shows the input as plain text in RichEdit1 and
// an RTF document rendered in RichEdit2, runs a conversion with "Convert File" and shows its
// progress texts in the status line Label2. It keeps no state beyond its widgets, but for a load
// into a pane that is still going on: the paths are the texts of Edit1 and Edit2, read afresh
// whenever they are needed.

#include <memory>
#include <string>

#include <QWidget>

#include "engine/ConvertACIP.h"
#include "platform/qt/ErrorDisplay.h"
#include "platform/qt/FileDialog.h"
#include "ui/Panes.h"
#include "ui_Unit1.h"

class QMenu;

namespace acip {

// What the window needs of the platform besides its widgets.
struct WindowServices {
    qt::FileDialog& fileDialog;
    qt::ErrorDisplay& errorDisplay;
};

class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    // Builds the window from its form, puts "lama.acp" into Edit1 and "lama.acp.rtf" into Edit2,
    // and loads Edit1's file from the current directory into RichEdit1. Raises FileError when
    // that file can't be loaded; then there is no window.
    TForm1(CConvertACIP& converter, const WindowServices& services, QWidget* parent = nullptr);

    // The handlers. Each raises FileError when a file can't be opened, loaded or converted, after
    // what it did before the failure; the buttons and the menu run them through the error display,
    // so that the window stays usable.
    void Button1Click();  // Select Input File
    void Button2Click();  // Select Output File
    void Button3Click();  // Convert File
    void TibViewClick();  // output pane in "Zhonkar", cell height 30
    void EngViewClick();  // output pane in "MS Sans Serif", cell height 12
    // Save as Unicode RTF: writes the document of Edit2 again with its Tibetan in Unicode, to a
    // file the user chooses (proposed: beside it, ".unicode.rtf" for ".rtf"); the input file and
    // the document itself are refused.
    void SaveUnicodeRtfClick();

    // The output pane's context menu: the pane's own actions, then the two views and "Save as
    // Unicode RTF...".
    std::unique_ptr<QMenu> CreateOutputMenu();

    // Whether a file is still being loaded into a pane. Handlers load the start of a file at
    // once and the rest while the window takes its events; meanwhile the status line says what
    // is being loaded, and afterwards it shows again what it showed before.
    bool IsLoading() const { return loader_.IsLoading(); }

private:
    void RunHandler(void (TForm1::*handler)());
    void ShowStatus(const std::string& text);
    void SetStatus(const QString& text);
    void ShowLoading(const QString& fileName, int percent);
    void LoadingEnded();
    void SetOutputFont(const QString& family, int height);

    CConvertACIP& converter_;
    WindowServices services_;
    PaneLoader loader_;
    QString loadingText_;  // the status text of the load going on, if any
    QString statusBeforeLoading_;
};

// The application's title, set by the main routine: the caption of the program's error messages.
inline constexpr char kApplicationTitle[] = "ACIP to Drokvar Conversion Program";

// The start-up objects, made by the main routine in this order and kept until the program ends.
extern CConvertACIP* ConvertACIP;
extern TForm1* Form1;

}  // namespace acip
