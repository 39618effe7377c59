#pragma once

// Where the programs read the four cluster tables from.

#include <string>

namespace acip {

struct TableFolder {
    enum class Source {
        Given,          // named by the user (--tables)
        CurrentFolder,  // the current folder holds a table file
        Environment,    // $ACIP2RTF_TABLES
        Installed,      // installed beside the program (or in its build tree)
    };
    std::string path;
    Source source = Source::Given;

    // The folder and why it was chosen, for --version and --help: "DIR (from --tables)".
    std::string Describe() const;
};

// The folder to read the tables from, the first of: given, when not empty; the current folder
// when it holds any of the four table files (custom tables kept beside the texts); the folder
// named by $ACIP2RTF_TABLES, when set and not empty; the tables installed with the program,
// found from the executable's folder, so that an installed tree and a build tree both work
// wherever they are.
TableFolder FindTableFolder(const std::string& given = {});

// Where the tables are installed for the running program.
std::string InstalledTableFolder();

// What the programs say when none of the four tables of folder can be opened, which refuses
// every conversion (every cluster would go out as Latin text), and when one of them, path, can't
// be, which leaves its clusters unknown.
std::string NoTablesMessage(const TableFolder& folder);
std::string MissingTableWarning(const std::string& path);

}  // namespace acip
