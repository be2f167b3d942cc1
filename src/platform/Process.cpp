#include "platform/Process.h"

#include "platform/VostralError.h"

#include <QDir>
#include <QProcess>

namespace Process {

qint64 startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    qint64 pid = 0;
    if (program.isEmpty())
        throw VostralError(ErrorNumber::FileNotFound, QStringLiteral("No program is named to start."));
    if (!process.startDetached(&pid))
        throw VostralError(ErrorNumber::ProcessStart,
                           QStringLiteral("The program %1 could not be started: %2")
                               .arg(QDir::toNativeSeparators(program), process.errorString()));
    return pid;
}

} // namespace Process
