// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for the archiver in tests: writes the arguments it received, as a JSON array, to the file
// that VOSTRAL_RECORDER_OUTPUT names (or recorder-output.json beside itself). When VOSTRAL_RECORDER_HOLD
// is set, it then keeps running until the test makes the same name with ".release" added (or a minute
// has passed, so that no recorder outlives a failed test for long). At last it writes the name with
// ".done" added.

#include <QByteArray>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>
#include <QThread>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& contents)
{
    // Written whole or not at all, so a test never reads half a file.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QString output = qEnvironmentVariable("VOSTRAL_RECORDER_OUTPUT");
    if (output.isEmpty())
        output = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() +
                 QStringLiteral("/recorder-output.json");

    QJsonArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QJsonObject record{{QStringLiteral("arguments"), arguments},
                             {QStringLiteral("program"), QString::fromLocal8Bit(argv[0])}};
    if (!writeFile(output, QJsonDocument(record).toJson())) {
        std::fprintf(stderr, "recorder: cannot write %s\n", qPrintable(output));
        return 1;
    }

    if (qEnvironmentVariableIsSet("VOSTRAL_RECORDER_HOLD")) {
        const QString release = output + QStringLiteral(".release");
        for (int waited = 0; !QFileInfo::exists(release) && waited < 60000; waited += 5)
            QThread::msleep(5);
    }
    return writeFile(output + QStringLiteral(".done"), QByteArray("done\n")) ? 0 : 1;
}
