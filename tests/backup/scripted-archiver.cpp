// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for an archiver whose end a test chooses. The file that SCRIPTED_ARCHIVER names holds a JSON
// object that says what to do:
//   "record": a file to write the arguments to (a JSON array), before anything else;
//   "unattended": a file to write the value of VOSTRAL_ZIP_UNATTENDED to (empty when it is not set);
//   "sleepHeld": a file to write the value of VOSTRAL_ZIP_SLEEP_HELD to (empty when it is not set);
//   "versions": a file to write the values of VOSTRAL_ZIP_VERSIONS and VOSTRAL_ZIP_KEEP to, one a line
//               (an empty line for one that is not set);
//   "hold":   a named pipe to read to its end before going on, so that a test decides when the run ends;
//   "result": an object to hand over as vostral-zip does, to the file VOSTRAL_ZIP_RESULT names;
//   "linger": a named pipe to read to its end after the result is handed over, as vostral-zip's window
//             stays open with the result until someone closes it;
//   "killed": true to end by SIGKILL instead of exiting;
//   "exit":   the exit status.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <csignal>
#include <cstdio>

namespace {

bool writeWhole(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QFile scriptFile(qEnvironmentVariable("SCRIPTED_ARCHIVER"));
    if (!scriptFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "scripted-archiver: no script (SCRIPTED_ARCHIVER)\n");
        return 99;
    }
    const QJsonObject script = QJsonDocument::fromJson(scriptFile.readAll()).object();

    if (script.contains(QStringLiteral("record"))) {
        QJsonArray arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        writeWhole(script.value(QStringLiteral("record")).toString(), QJsonDocument(arguments).toJson());
    }
    if (script.contains(QStringLiteral("unattended")))
        writeWhole(script.value(QStringLiteral("unattended")).toString(), qgetenv("VOSTRAL_ZIP_UNATTENDED"));
    if (script.contains(QStringLiteral("sleepHeld")))
        writeWhole(script.value(QStringLiteral("sleepHeld")).toString(), qgetenv("VOSTRAL_ZIP_SLEEP_HELD"));
    if (script.contains(QStringLiteral("versions")))
        writeWhole(script.value(QStringLiteral("versions")).toString(),
                   qgetenv("VOSTRAL_ZIP_VERSIONS") + '\n' + qgetenv("VOSTRAL_ZIP_KEEP") + '\n');
    std::printf("scripted archiver at work\n");
    std::fflush(stdout);
    if (script.contains(QStringLiteral("hold"))) {
        // Opening a named pipe for reading waits until the test opens it for writing; reading waits until
        // the test closes it.
        QFile hold(script.value(QStringLiteral("hold")).toString());
        if (hold.open(QIODevice::ReadOnly))
            hold.readAll();
    }
    if (script.contains(QStringLiteral("result")))
        writeWhole(qEnvironmentVariable("VOSTRAL_ZIP_RESULT"),
                   QJsonDocument(script.value(QStringLiteral("result")).toObject()).toJson());
    if (script.contains(QStringLiteral("linger"))) {
        QFile linger(script.value(QStringLiteral("linger")).toString());
        if (linger.open(QIODevice::ReadOnly))
            linger.readAll();
    }
    if (script.value(QStringLiteral("killed")).toBool())
        std::raise(SIGKILL);
    std::printf("scripted archiver done\n");
    return script.value(QStringLiteral("exit")).toInt();
}
