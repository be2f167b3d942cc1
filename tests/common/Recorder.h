// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

/// The recording program that stands in for the archiver: it writes its arguments to the file named by
/// VOSTRAL_RECORDER_OUTPUT; when VOSTRAL_RECORDER_HOLD is set, it then keeps running until the test
/// releases it (FILE.release appears); at last it writes FILE.done.
namespace Recorder {

enum class Run
{
    ToTheEnd,
    UntilReleased
};

/// Makes the next started recorder write to the file, and run to its end or until it is released.
inline void expect(const QString& file, Run run = Run::ToTheEnd)
{
    qputenv("VOSTRAL_RECORDER_OUTPUT", QFile::encodeName(file));
    if (run == Run::UntilReleased)
        qputenv("VOSTRAL_RECORDER_HOLD", "1");
    else
        qunsetenv("VOSTRAL_RECORDER_HOLD");
}

/// Lets a held recorder end.
inline void release(const QString& file)
{
    QFile(file + QStringLiteral(".release")).open(QIODevice::WriteOnly);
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
