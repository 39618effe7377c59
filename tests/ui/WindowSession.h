#pragma once

// The main window made as the program makes it, in a temporary working folder with small
// tables, for the window tests.

#include <optional>

#include <QPushButton>
#include <QTest>

#include "engine/ConvertACIP.h"
#include "tests/ui/TestDoubles.h"
#include "ui/PaneView.h"
#include "ui/Unit1.h"

namespace acip::test {

// K, KH and G draw the glyph bytes 128, "b" and "c"; Mac Roman shows byte 128 as "Ä".
inline const QByteArray kPrefixTable = "K \x80\nKH b\nG c\n";

inline void WriteTables(const WorkFolder& folder)
{
    folder.Write("Prefix.txt", kPrefixTable);
    for (const char* name : {"Sanskrit.txt", "Xtras.txt", "Suffix.txt"}) folder.Write(name, "");
}

// The files the window needs at its start: the tables and lama.acp, which holds sample.
inline void WriteStartFiles(const WorkFolder& folder, const QByteArray& sample)
{
    WriteTables(folder);
    folder.Write("lama.acp", sample);
}

// The window with its services, made in the current folder.
struct Session {
    Session() { form.show(); }

    ScriptedFileDialog dialogs;
    RecordingErrorDisplay errors;
    CConvertACIP converter;  // reads the tables of the current folder
    TForm1 form{converter, WindowServices{dialogs, errors}};
};

inline void Click(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Waits until the window has no conversion and no load going on; false after a minute or two.
inline bool Settled(const TForm1& form)
{
    return QTest::qWaitFor([&] { return !form.IsConverting() && !form.IsLoading(); }, 120'000);
}

// "Convert File", until the conversion has ended and its document is shown.
inline bool Convert(TForm1& form)
{
    Click(form.Button3);
    return Settled(form);
}

// The first place of needle in the pane's text.
inline std::optional<PanePosition> Find(const PaneView& pane, const QString& needle)
{
    const PaneText& text = pane.Text();
    for (std::size_t p = 0; p < text.ParagraphCount(); ++p) {
        const qsizetype at = text.Text(p).indexOf(needle);
        if (at >= 0) return PanePosition{p, static_cast<int>(at)};
    }
    return std::nullopt;
}

// The font that the pane draws the character at in.
inline QFont FontAt(PaneView& pane, PanePosition at)
{
    for (const PaneText::Run& run : pane.Text().Runs(at.paragraph))
        if (at.offset >= run.start && at.offset < run.start + run.length)
            return pane.Layout().FormatOf(run.style).font();
    return pane.font();
}

}  // namespace acip::test
