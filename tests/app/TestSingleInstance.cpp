#include "app/Main.h"
#include "app/core/SingleInstance.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QTest>

/// One window per user: a second start hands over to the first and ends; a command-line mode never does;
/// a channel left by a copy that was killed is taken over.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondStartBringsTheFirstWindowBack_data();
    void secondStartBringsTheFirstWindowBack();
    void commandLineModesNeverHandOver_data();
    void commandLineModesNeverHandOver();
    void channelOfAKilledCopyIsTakenOver();

private:
    /// Starts the program with arguments in this test's home, and waits for it to end.
    struct Ended
    {
        bool finished = false;
        int exitCode = -1;
        QString output;
    };
    static Ended runProgram(const QStringList& arguments);
};

void TestSingleInstance::initTestCase()
{
    setApplicationIdentity();
    QVERIFY2(QDir::homePath().startsWith(QDir::tempPath()), "needs a temporary home");
}

TestSingleInstance::Ended TestSingleInstance::runProgram(const QStringList& arguments)
{
    QProcess program;
    program.setProgram(QStringLiteral(VOSTRAL_PROGRAM));
    program.setArguments(arguments);
    program.start();
    Ended ended;
    // The event loop runs while the program talks to this copy.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 30000); }();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
        return ended;
    }
    ended.finished = program.exitStatus() == QProcess::NormalExit;
    ended.exitCode = program.exitCode();
    ended.output = QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
    return ended;
}

void TestSingleInstance::secondStartBringsTheFirstWindowBack_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("withDialog");
    QTest::newRow("window behind another") << false << false;
    QTest::newRow("window minimized") << true << false;
    QTest::newRow("window minimized under its dialog") << true << true;
}

void TestSingleInstance::secondStartBringsTheFirstWindowBack()
{
    QFETCH(bool, minimized);
    QFETCH(bool, withDialog);
    SingleInstance first;
    QCOMPARE(first.claim(), SingleInstance::Claim::First);
    QVERIFY(first.isListening());
    int asked = 0;
    connect(&first, &SingleInstance::activationRequested, this, [&] {
        ++asked;
        bringApplicationToFront();
    });

    QMainWindow window;
    window.setObjectName(QStringLiteral("frmMain"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other;
    QDialog dialog(&window);
    if (withDialog) {
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    if (minimized) {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    } else {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    const QByteArray settingsBefore = [] {
        QFile f(SettingsStore::storeFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const Ended second = runProgram({});
    QVERIFY2(second.finished, qPrintable(second.output));
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(asked, 1);
    QWidget* expected = withDialog ? static_cast<QWidget*>(&dialog) : &window;
    QTRY_COMPARE(QApplication::activeWindow(), expected);
    QVERIFY(!window.isMinimized());
    // The second start wrote no settings of its own.
    QFile settings(SettingsStore::storeFilePath());
    QCOMPARE(settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray(), settingsBefore);
}

void TestSingleInstance::commandLineModesNeverHandOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QStringLiteral("Vostral ");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QStringLiteral("--version");
    QTest::newRow("--paths") << QStringList{QStringLiteral("--paths")} << QDir::homePath();
    QTest::newRow("usage error") << QStringList{QStringLiteral("--no-such-option")}
                                 << QStringLiteral("no-such-option");
}

void TestSingleInstance::commandLineModesNeverHandOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    SingleInstance first;
    QCOMPARE(first.claim(), SingleInstance::Claim::First);
    int asked = 0;
    connect(&first, &SingleInstance::activationRequested, this, [&] { ++asked; });

    const Ended run = runProgram(arguments);
    QVERIFY2(run.finished, qPrintable(run.output));
    QVERIFY2(run.output.contains(answer), qPrintable(run.output));
    QCOMPARE(asked, 0);
}

void TestSingleInstance::channelOfAKilledCopyIsTakenOver()
{
    // A real copy of the program, with its window, until it is killed without a chance to clean up.
    QProcess running;
    running.start(QStringLiteral(VOSTRAL_PROGRAM), QStringList());
    QVERIFY(running.waitForStarted());
    QLocalSocket probe;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            probe.connectToServer(SingleInstance::channelAddress());
            const bool up = probe.waitForConnected(100);
            probe.abort();
            return up;
        }(),
        30000);
    running.kill();
    QVERIFY(running.waitForFinished());
    QVERIFY(QFileInfo::exists(SingleInstance::channelAddress()));

    SingleInstance next;
    QCOMPARE(next.claim(2000), SingleInstance::Claim::First);
    QVERIFY(next.isListening());
    // A later start finds the new first one.
    int asked = 0;
    connect(&next, &SingleInstance::activationRequested, this, [&] { ++asked; });
    const Ended later = runProgram({});
    QVERIFY2(later.finished, qPrintable(later.output));
    QCOMPARE(later.exitCode, 0);
    QCOMPARE(asked, 1);
}

QTEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
