// Stands in for the archiver in tests: writes the arguments it received, as a JSON array, to the file
// that VOSTRAL_RECORDER_OUTPUT names (or recorder-output.json beside itself), then waits
// VOSTRAL_RECORDER_SLEEP_MS milliseconds and writes the same name with ".done" added.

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

    const int sleepMs = qEnvironmentVariableIntValue("VOSTRAL_RECORDER_SLEEP_MS");
    if (sleepMs > 0)
        QThread::msleep(sleepMs);
    return writeFile(output + QStringLiteral(".done"), QByteArray("done\n")) ? 0 : 1;
}
