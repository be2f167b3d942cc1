// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessIdentity.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

/// What tells a process from any other that may later carry its ID.
class TestProcessIdentity : public QObject
{
    Q_OBJECT

private slots:
    void thisProcessLives();
    void liveness_data();
    void liveness();
    void anEndedChildNotYetCollectedIsGone();
};

void TestProcessIdentity::thisProcessLives()
{
    const ProcessIdentity self = ProcessIdentity::current();
    QCOMPARE(self.pid, QCoreApplication::applicationPid());
    QVERIFY(!self.machine.isEmpty());
    QVERIFY(!self.token.isEmpty());
    QCOMPARE(self.liveness(), ProcessIdentity::Liveness::Alive);
    QCOMPARE(ProcessIdentity::of(self.pid)->token, self.token);
}

void TestProcessIdentity::liveness_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("liveness");

    QTest::newRow("the same process") << 0 << int(ProcessIdentity::Liveness::Alive);
    QTest::newRow("its ID under another start (reused, or a restart)")
        << 1 << int(ProcessIdentity::Liveness::Gone);
    QTest::newRow("another machine's process") << 2 << int(ProcessIdentity::Liveness::Unknown);
    QTest::newRow("an ended process") << 3 << int(ProcessIdentity::Liveness::Gone);
    QTest::newRow("no process ID") << 4 << int(ProcessIdentity::Liveness::Gone);
}

void TestProcessIdentity::liveness()
{
    QFETCH(int, change);
    QFETCH(int, liveness);

    ProcessIdentity identity = ProcessIdentity::current();
    if (change == 1)
        identity.token =
            identity.token.left(identity.token.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("1");
    if (change == 2)
        identity.machine = QStringLiteral("another machine");
    if (change == 3) {
        // cat runs until its input is closed, so it is surely alive while it is looked at.
        QProcess child;
        child.start(QStringLiteral("cat"));
        QVERIFY(child.waitForStarted());
        const std::optional<ProcessIdentity> running = ProcessIdentity::of(child.processId());
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished());
        QVERIFY(running);
        identity = *running;
    }
    if (change == 4)
        identity.pid = 0;
    QCOMPARE(int(identity.liveness()), liveness);
}

void TestProcessIdentity::anEndedChildNotYetCollectedIsGone()
{
    // A process that has ended but whose parent has not collected it yet still has its ID in use: it is no
    // less gone, or a killed supervisor under a parent that never collects would live for ever.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    QVERIFY(child > 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            siginfo_t info{};
            return ::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
                   info.si_pid == child;
        }(),
        10000);
    QCOMPARE(::kill(child, 0), 0); // still there, as a zombie
    QVERIFY(!ProcessIdentity::of(child));
    ::waitpid(child, nullptr, 0);
}

QTEST_GUILESS_MAIN(TestProcessIdentity)
#include "TestProcessIdentity.moc"
