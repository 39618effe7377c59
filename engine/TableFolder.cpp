#include "engine/TableFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/ClusterTable.h"
#include "platform/Paths.h"

namespace acip {

std::string InstalledTableFolder()
{
    const std::string bin = ExecutableFolder();
    if (bin.empty()) return {};
    // ACIP_TABLES_FROM_BINDIR: the tables' install folder relative to the programs' one.
    return (std::filesystem::path(bin) / ACIP_TABLES_FROM_BINDIR).lexically_normal().string();
}

TableFolder FindTableFolder(const std::string& given)
{
    if (!given.empty()) return {given, TableFolder::Source::Given};
    for (const char* name : ClusterTables::kFileNames) {
        std::error_code error;
        if (std::filesystem::is_regular_file(name, error))
            return {".", TableFolder::Source::CurrentFolder};
    }
    const char* environment = std::getenv("ACIP2RTF_TABLES");
    if (environment && *environment) return {environment, TableFolder::Source::Environment};
    const std::string installed = InstalledTableFolder();
    if (!installed.empty()) return {installed, TableFolder::Source::Installed};
    return {".", TableFolder::Source::CurrentFolder};
}

std::string TableFolder::Describe() const
{
    switch (source) {
    case Source::Given: return path + " (from --tables)";
    case Source::CurrentFolder: return path + " (the current folder)";
    case Source::Environment: return path + " (from $ACIP2RTF_TABLES)";
    case Source::Installed: return path + " (installed with the program)";
    }
    return path;
}

std::string NoTablesMessage(const TableFolder& folder)
{
    return "no cluster table can be opened in " + folder.Describe() +
           ": Prefix.txt, Sanskrit.txt, Xtras.txt and Suffix.txt are all missing or unreadable";
}

std::string MissingTableWarning(const std::string& path)
{
    return "warning: cannot open table '" + path + "'; its clusters are not known";
}

}  // namespace acip
