// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/// The scripted archiver (tests/backup/scripted-archiver.cpp): its end is chosen per case.
namespace ScriptedArchiver {

/// Makes every archiver started from now on follow the script.
inline void use(const QString& scriptFile, const QJsonObject& script)
{
    QFile file(scriptFile);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(script).toJson());
    file.close();
    qputenv("SCRIPTED_ARCHIVER", QFile::encodeName(scriptFile));
}

/// A result as vostral-zip hands it over.
inline QJsonObject result(int exitStatus, bool written, bool cancelled, qint64 selected, qint64 stored,
                          qint64 bytesRead, qint64 bytesWritten, const QString& reason,
                          const QList<QPair<QString, QString>>& problems = {})
{
    QJsonArray list;
    for (const auto& [path, why] : problems)
        list.append(QJsonObject{{"path", path}, {"reason", why}});
    return QJsonObject{{"program", "vostral-zip"},
                       {"format", 1},
                       {"exitStatus", exitStatus},
                       {"written", written},
                       {"cancelled", cancelled},
                       {"archive", "/media/usb/Letters.zip"},
                       {"filesSelected", selected},
                       {"filesStored", stored},
                       {"filesNotStored", qint64(problems.size())},
                       {"bytesRead", bytesRead},
                       {"bytesWritten", bytesWritten},
                       {"reason", reason},
                       {"message", reason},
                       {"problems", list}};
}

/// A named pipe that keeps an archiver (scripted with "hold") at work until the test releases it.
class Hold
{
public:
    explicit Hold(const QString& path) : m_path(path)
    {
        QFile::remove(path);
        m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
    /// Lets a waiting archiver go, without waiting for one that never came.
    ~Hold()
    {
        if (m_made && !m_released) {
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        QFile::remove(m_path);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    bool isValid() const { return m_made; }
    QString path() const { return m_path; }

    /// Lets the archiver go on: opens the pipe for writing once the archiver has it open for reading, and
    /// closes it. False when no archiver came to the pipe.
    bool release()
    {
        if (!m_made || m_released)
            return m_released;
        QElapsedTimer waited;
        waited.start();
        int fd = -1;
        // Opening for writing without waiting fails until a reader has the pipe open.
        while ((fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK)) < 0 &&
               errno == ENXIO && waited.elapsed() < 30000)
            QTest::qWait(5);
        if (fd < 0)
            return false;
        ::close(fd);
        m_released = true;
        return true;
    }

private:
    QString m_path;
    bool m_made = false;
    bool m_released = false;
};

} // namespace ScriptedArchiver
