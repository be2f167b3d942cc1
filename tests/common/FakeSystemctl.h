// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UserScheduler.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// A stand-in for systemctl, installed as the program UserScheduler asks while it lives. It records every
/// call with the unit files there at that moment, answers is-system-running with the state set (running
/// by default) and fails the command set to fail, or the one whole call set to fail.
class FakeSystemctl
{
public:
    FakeSystemctl()
    {
        QFile file(program());
        if (file.open(QIODevice::WriteOnly))
            file.write(Script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("FAKE_SYSTEMCTL_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("calls.log"))));
        qputenv("FAKE_UNIT_DIR", QFile::encodeName(UserScheduler::unitFolder()));
        setState(QStringLiteral("running"));
        setFailing(QString());
        setFailingCall(QString());
        UserScheduler::setSystemctlProgram(program());
    }
    ~FakeSystemctl() { UserScheduler::setSystemctlProgram(QStringLiteral("systemctl")); }
    FakeSystemctl(const FakeSystemctl&) = delete;
    FakeSystemctl& operator=(const FakeSystemctl&) = delete;

    QString program() const { return m_dir.filePath(QStringLiteral("systemctl")); }
    void setState(const QString& state) { qputenv("FAKE_SYSTEMCTL_STATE", state.toUtf8()); }
    void setFailing(const QString& command) { qputenv("FAKE_SYSTEMCTL_FAIL", command.toUtf8()); }
    /// Fails the call with exactly these arguments ("--user enable --now vostral-check.timer").
    void setFailingCall(const QString& arguments) { qputenv("FAKE_SYSTEMCTL_FAIL_CALL", arguments.toUtf8()); }

    /// The calls since the last look, one "ARGUMENTS | UNIT FILES" line each.
    QStringList calls()
    {
        QFile log(m_dir.filePath(QStringLiteral("calls.log")));
        QStringList lines;
        if (log.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        log.remove();
        return lines;
    }

private:
    static constexpr const char* Script = R"sh(#!/bin/sh
printf '%s | %s\n' "$*" "$(ls "$FAKE_UNIT_DIR" 2>/dev/null | tr '\n' ' ' | sed 's/ $//')" >> "$FAKE_SYSTEMCTL_LOG"
if [ "$2" = is-system-running ]; then
    echo "$FAKE_SYSTEMCTL_STATE"
    [ "$FAKE_SYSTEMCTL_STATE" = running ]
    exit
fi
if [ "$2" = "$FAKE_SYSTEMCTL_FAIL" ] || [ "$*" = "$FAKE_SYSTEMCTL_FAIL_CALL" ]; then
    echo "Failed to $2 unit: Access denied" >&2
    exit 1
fi
exit 0
)sh";

    QTemporaryDir m_dir;
};
