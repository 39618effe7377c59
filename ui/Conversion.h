#pragma once

// The window's calls into the core's conversions, all of them in this one place: the conversion
// of "Convert File", run on a thread of its own so that the window goes on repainting and taking
// input, and cancelled on request; the Unicode document that "Save as Unicode RTF..." writes; and
// what the window checks before either writes a file.
//
// A cancelled or failed conversion leaves its output as it was: the core writes the document
// beside it and moves it into place only when it is complete.

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "app/common/Locations.h"
#include "engine/ConvertACIP.h"

namespace acip {

// What the window knows of the tables that its converter was made with.
struct TablesCheck {
    // Whether any table could be opened; without one, no conversion is made.
    bool usable = true;
    // What the window says of them at start: the error when none can be opened, the warnings
    // of the others (TableWarning); empty when all four were read as tables.
    std::string message;
};
// The tables of folder, as the command line loads them (LoadTableFolder), with what the window
// says of them; empty tables when none can be opened.
std::shared_ptr<const ClusterTables> LoadTables(const TableFolder& folder, TablesCheck& check);

// The error of a conversion refused because no table could be opened.
class NoTablesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The warning for an input that looks like no text of the form it is recognised as
// (inputs/InputText.h), as the command line gives it; none for one that may be, or can't be read
// (which its conversion tells).
std::optional<std::string> InputWarning(const std::string& input);

// Raises FileError naming path unless it begins as every document of this program does.
void RefuseForeignDocument(const std::string& path);

// Where the Unicode document of the document rtfPath of input goes unless the user says
// otherwise: as --unicode-rtf names it, beside it, ".unicode.rtf" for ".rtf".
std::string UnicodeDocumentPathFor(const std::string& input, const std::string& rtfPath);

// Writes the document rtfPath again with its Tibetan in Unicode, to target, replaced when
// complete. Raises FileError when a file can't be read or written, and before anything is
// written when target is the document, the input of the conversion that made it, or
// write-protected.
void WriteUnicodeDocument(const std::string& rtfPath, const std::string& target,
                          const std::string& input);

// One conversion at a time with the window's converter, on a thread of its own.
class BackgroundConversion : public QObject {
    Q_OBJECT

public:
    enum class Outcome { Done, Cancelled, Failed };

    explicit BackgroundConversion(CConvertACIP& converter, QObject* parent = nullptr);
    // Cancels a conversion that goes on, and waits for it to end.
    ~BackgroundConversion() override;

    // Starts converting the file input into the document output; an input compressed with gzip
    // (NAME.gz) or UTF-16 or UTF-8 with a byte-order mark is read as the text it holds. Errors
    // of the conversion come with Finished().
    void Start(const std::string& input, const std::string& output);
    // Asks the running conversion to end; it does so within its next 2000 bytes of input.
    void Cancel() { cancel_ = true; }
    bool IsRunning() const { return running_; }

    // The status text that the running conversion set last, when it is new since the last call.
    std::optional<std::string> TakeStatus();

    // How the conversion that ended last ended: with its error message when it failed, and its
    // last status text.
    Outcome LastOutcome() const { return outcome_; }
    const std::string& LastError() const { return error_; }

signals:
    void Finished();

private:
    struct Ending {
        Outcome outcome;
        std::string error;
    };
    void Ended(const Ending& ending);

    CConvertACIP& converter_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    std::mutex statusLock_;
    std::string status_;
    bool statusFresh_ = false;
    Outcome outcome_ = Outcome::Done;
    std::string error_;
};

}  // namespace acip
