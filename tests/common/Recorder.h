#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

/// The recording program that stands in for the archiver: it writes its arguments to the file named by
/// VOSTRAL_RECORDER_OUTPUT, sleeps VOSTRAL_RECORDER_SLEEP_MS, then writes FILE.done.
namespace Recorder {

/// Makes the next started recorder write to the file, and sleep that long before it ends.
inline void expect(const QString& file, int sleepMs = 0)
{
    qputenv("VOSTRAL_RECORDER_OUTPUT", QFile::encodeName(file));
    if (sleepMs > 0)
        qputenv("VOSTRAL_RECORDER_SLEEP_MS", QByteArray::number(sleepMs));
    else
        qunsetenv("VOSTRAL_RECORDER_SLEEP_MS");
}

/// The arguments a recorder received, once it has written them.
inline QStringList recordedArguments(const QString& file)
{
    [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 10000); }();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no record>")};
    QStringList arguments;
    for (const QJsonValue& value :
         QJsonDocument::fromJson(in.readAll()).object().value("arguments").toArray())
        arguments << value.toString();
    return arguments;
}

} // namespace Recorder
