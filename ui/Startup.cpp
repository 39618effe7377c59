#include "ui/Startup.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Paths.h"

namespace acip {

DesktopOptions ReadDesktopOptions(const QStringList& arguments)
{
    DesktopOptions options;
    bool optionsEnd = false;
    for (const QString& argument : arguments) {
        if (!optionsEnd && argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && argument == QLatin1String("--version")) {
            options.version = true;
        } else if (!optionsEnd && argument == QLatin1String("--help")) {
            options.help = true;
        } else if (!optionsEnd && argument == QLatin1String("--home")) {
            options.home = true;
        } else if (!optionsEnd && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            options.error = "unknown option '" + argument.toStdString() + "'";
        } else if (!options.file.isEmpty()) {
            options.error = "one FILE only: '" + argument.toStdString() + "' is a second";
        } else {
            options.file = QFileInfo(argument).absoluteFilePath();
        }
    }
    return options;
}

void EnterHomeFolder(const DesktopOptions& options)
{
    if (options.home) QDir::setCurrent(QDir::homePath());
}

WindowStart StartFor(const DesktopOptions& options, const TablesCheck& tables)
{
    WindowStart start;
    start.tables = tables;
    if (!options.file.isEmpty()) {
        start.input = options.file;
    } else if (options.home && !QFileInfo::exists(QStringLiteral("lama.acp"))) {
        const QString sample = InstalledSample();
        if (QFileInfo(sample).isFile()) {
            start.input = sample;
            start.output = QDir::current().absoluteFilePath(QStringLiteral("lama.acp.rtf"));
        }
    }
    return start;
}

QString InstalledSample()
{
    // ACIP_SAMPLE_FROM_BINDIR: the sample's install folder relative to the programs' one.
    return QDir::cleanPath(QString::fromStdString(ExecutableFolder()) +
                           QStringLiteral("/" ACIP_SAMPLE_FROM_BINDIR "/lama.acp"));
}

}  // namespace acip
