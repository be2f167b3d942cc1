// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Main.h"
#include "app/core/SingleInstance.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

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
    void somethingElseAtTheChannelIsLeftAndNamed_data();
    void somethingElseAtTheChannelIsLeftAndNamed();
    void channelFolderIsTheUsersAlone_data();
    void channelFolderIsTheUsersAlone();

private:
    /// Starts the program with arguments in this test's home, and waits for it to end.
    struct Ended
    {
        // Stays false when the program had to be killed after the wait ran out, or did not exit
        // normally, as after a crash.
        bool finished = false;
        int exitCode = -1;
        // Standard output followed by standard error, decoded with the local 8-bit encoding; the
        // two streams are not interleaved.
        QString output;
    };
    static Ended runProgram(const QStringList& arguments);
};

void TestSingleInstance::initTestCase()
{
    // Set before anything else, since the channel address and the settings path that the tests
    // compare against the started program are worked out in this process too.
    setApplicationIdentity();
    // Every test starts the real program, which makes its channel and settings under the home
    // folder, so a home outside the temporary folder stops the run here.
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
    // Still running: the test is already marked failed; the program is killed and reaped so no
    // copy keeps running into later tests, and the default Ended goes back.
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
        return ended;
    }
    // A crash counts as not finished, whatever exitCode reports.
    ended.finished = program.exitStatus() == QProcess::NormalExit;
    ended.exitCode = program.exitCode();
    ended.output = QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
    return ended;
}

void TestSingleInstance::secondStartBringsTheFirstWindowBack_data()
{
    // Three of the four combinations: a window behind another, a minimized one, and a minimized
    // one under a modal dialog.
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
    // This process takes the channel first, so the program started below finds it and must hand
    // over instead of opening its own window.
    SingleInstance first;
    QCOMPARE(first.claim(), SingleInstance::Claim::First);
    QVERIFY(first.isListening());
    int asked = 0;
    // Each request is counted and answered with bringApplicationToFront from app/Main.h; the
    // checks after the second start look at its effect on this process's windows.
    connect(&first, &SingleInstance::activationRequested, this, [&] {
        ++asked;
        bringApplicationToFront();
    });

    QMainWindow window;
    window.setObjectName(QStringLiteral("frmMain"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other;
    // Parented to the window; when shown modal it is the window that must end up active, not the
    // main window beneath it.
    QDialog dialog(&window);
    if (withDialog) {
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    // The minimized state is polled, as the window system applies it later; otherwise another
    // top-level window takes the focus, so bringing the main window back is a visible change.
    if (minimized) {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    } else {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    // The settings file's bytes before the second start, or an empty array when there is none,
    // compared at the end.
    const QByteArray settingsBefore = [] {
        QFile f(SettingsStore::storeFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // No arguments: a plain start, which should find this process, hand over and exit with 0.
    const Ended second = runProgram({});
    QVERIFY2(second.finished, qPrintable(second.output));
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(asked, 1);
    QWidget* expected = withDialog ? static_cast<QWidget*>(&dialog) : &window;
    // Polled, because the activation comes through the event loop after the request is handled.
    QTRY_COMPARE(QApplication::activeWindow(), expected);
    QVERIFY(!window.isMinimized());
    // The second start wrote no settings of its own.
    QFile settings(SettingsStore::storeFilePath());
    QCOMPARE(settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray(), settingsBefore);
}

void TestSingleInstance::commandLineModesNeverHandOver_data()
{
    // Each row gives a mode and a piece of text its output must contain; the usage error row
    // expects the unknown option to be named.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QStringLiteral("Vostral ");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QStringLiteral("--version");
    // The home is the temporary one checked in initTestCase, so the printed paths must include it.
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
    // Only a normal exit is required; the exit code is not compared, so a mode that ends with a
    // failure code still passes.
    QVERIFY2(run.finished, qPrintable(run.output));
    QVERIFY2(run.output.contains(answer), qPrintable(run.output));
    // No request reached this process, although it holds the channel.
    QCOMPARE(asked, 0);
}

void TestSingleInstance::channelOfAKilledCopyIsTakenOver()
{
    // A real copy of the program, with its window, until it is killed without a chance to clean up.
    QProcess running;
    // No arguments, so this copy opens its window and claims the channel.
    running.start(QStringLiteral(VOSTRAL_PROGRAM), QStringList());
    QVERIFY(running.waitForStarted());
    QLocalSocket probe;
    // Tries to connect in each round until the copy's channel accepts; a try waits at most 100 ms
    // and is aborted at once, so the probe keeps no connection open.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            probe.connectToServer(SingleInstance::channelAddress());
            const bool up = probe.waitForConnected(100);
            probe.abort();
            return up;
        }(),
        30000);
    // kill gives the copy no chance to remove its channel, so the socket file is still there, as
    // the next check makes sure.
    running.kill();
    QVERIFY(running.waitForFinished());
    QVERIFY(QFileInfo::exists(SingleInstance::channelAddress()));

    SingleInstance next;
    // The stale file at the address must not block the claim: this process becomes the first and
    // listens.
    QCOMPARE(next.claim(2000), SingleInstance::Claim::First);
    QVERIFY(next.isListening());
    // A later start finds the new first one.
    int asked = 0;
    connect(&next, &SingleInstance::activationRequested, this, [&] { ++asked; });
    // A later plain start must reach the new first copy, ask once and exit with 0.
    const Ended later = runProgram({});
    QVERIFY2(later.finished, qPrintable(later.output));
    QCOMPARE(later.exitCode, 0);
    QCOMPARE(asked, 1);
}

void TestSingleInstance::somethingElseAtTheChannelIsLeftAndNamed_data()
{
    // kind says what is placed at the address; shown is how the message is expected to name it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("file") << "file"
                          << "a file";
    QTest::newRow("folder") << "folder"
                            << "a folder";
    QTest::newRow("link") << "link"
                          << "a symbolic link";
}

/// A file, a folder or a link where the channel belongs is not the program's: it stays, and the start says
/// what is in the way, instead of opening a second window that later starts cannot find.
void TestSingleInstance::somethingElseAtTheChannelIsLeftAndNamed()
{
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    const QString address = SingleInstance::channelAddress();
    // Runs even when a check returns early; in the link case QFile::remove takes the link away
    // before removeRecursively runs, so nothing is left at the address for it to work on.
    const auto cleanup = qScopeGuard([&] {
        QFile::remove(address);
        QDir(address).removeRecursively();
    });
    if (kind == QLatin1String("file")) {
        QFile file(address);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("someone's notes");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(address + QStringLiteral("/inside")));
    } else {
        // A link to the home folder, a directory that exists.
        QVERIFY(QFile::link(QDir::homePath(), address));
    }

    SingleInstance second;
    // What sits at the address is not a channel of the program, so the claim is refused and no
    // server is opened.
    QCOMPARE(second.claim(2000), SingleInstance::Claim::Blocked);
    QVERIFY(!second.isListening());
    QCOMPARE(
        second.problem(),
        QStringLiteral("Vostral cannot make sure that it runs only once: %1 is %2, where Vostral keeps the "
                       "channel that a second start finds it by. Remove it, and start Vostral again.")
            .arg(address, shown));
    // Whatever was there is left as it was: the file's text, the folder's content, the link's
    // target.
    if (kind == QLatin1String("file")) {
        QFile file(address);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("someone's notes"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(address + QStringLiteral("/inside")).isDir());
    } else {
        QCOMPARE(QFileInfo(address).symLinkTarget(), QDir::homePath());
    }
}

void TestSingleInstance::channelFolderIsTheUsersAlone_data()
{
    QTest::addColumn<QString>("runtime");  // "unset", "shared": a runtime folder others can write
    QTest::addColumn<QString>("fallback"); // what is at the fallback folder's path before the start
    QTest::addColumn<QString>("problem");  // empty: the claim succeeds
    // Both runtime rows expect the claim to succeed in the fallback folder: an unset runtime
    // folder and one that others can write are both passed over.
    QTest::newRow("no runtime folder") << "unset"
                                       << ""
                                       << "";
    QTest::newRow("runtime folder others can write") << "shared"
                                                     << ""
                                                     << "";
    QTest::newRow("fallback left private") << "unset"
                                           << "private"
                                           << "";
    QTest::newRow("fallback open to others") << "unset"
                                             << "open"
                                             << "other users have access to it (its mode is 777, not 700)";
    QTest::newRow("fallback is a link") << "unset"
                                        << "link"
                                        << "it is a symbolic link, not a folder";
    QTest::newRow("fallback is a file") << "unset"
                                        << "file"
                                        << "it is not a folder";
    // Giving a folder to another user needs root, so this row exists only for effective user ID 0;
    // the message must name the same user ID that the folder is given.
    if (::geteuid() == 0)
        QTest::newRow("fallback of another user") << "unset"
                                                  << "foreign"
                                                  << "it belongs to another user (user ID 4242)";
}

/// Without a private runtime folder, the channel goes into a folder of the user's own below the temporary
/// folder, made with mode 0700; one found there that another user could have made or can write is refused
/// with its path and what is wrong.
void TestSingleInstance::channelFolderIsTheUsersAlone()
{
    QFETCH(QString, runtime);
    QFETCH(QString, fallback);
    QFETCH(QString, problem);
    // Made under the temporary home and set as TMPDIR, so the fallback folder lands in a place
    // this test owns and removes.
    QTemporaryDir temp(QDir::home().filePath(QStringLiteral("tmp-XXXXXX")));
    QVERIFY(temp.isValid());
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Puts both variables back when the test ends, however it ends.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTemp);
    });
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    if (runtime == QLatin1String("unset")) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        const QString shared = temp.filePath(QStringLiteral("shared-runtime"));
        QVERIFY(QDir().mkpath(shared));
        // Mode 0777 is set with chmod after mkpath, as the mode a folder is made with is reduced
        // by the umask.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared));
    }
    // The expected fallback folder: vostral- and the effective user ID under TMPDIR, for example
    // <temp>/vostral-1000 for user 1000.
    const QString folder = temp.filePath(QStringLiteral("vostral-%1").arg(::geteuid()));
    const QByteArray folderName = QFile::encodeName(folder);
    if (fallback == QLatin1String("private") || fallback == QLatin1String("open") ||
        fallback == QLatin1String("foreign")) {
        // Made with 0700 first; the open row then widens it with chmod, which the umask does not
        // reduce.
        QVERIFY(::mkdir(folderName.constData(), 0700) == 0);
        if (fallback == QLatin1String("open"))
            QVERIFY(::chmod(folderName.constData(), 0777) == 0);
        // Only root may give the folder to another user, which is why that data row is added only
        // then.
        if (fallback == QLatin1String("foreign"))
            QVERIFY(::chown(folderName.constData(), 4242, 4242) == 0);
    } else if (fallback == QLatin1String("link")) {
        // A link in place of the folder, pointing at the home folder, which is a real directory.
        QVERIFY(QFile::link(QDir::homePath(), folder));
    } else if (fallback == QLatin1String("file")) {
        // An empty file in place of the folder.
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    SingleInstance instance;
    const SingleInstance::Claim claim = instance.claim(2000);
    // Any expected problem means a refused claim whose message names the folder and the reason;
    // nothing else is checked then.
    if (!problem.isEmpty()) {
        QCOMPARE(claim, SingleInstance::Claim::Blocked);
        QCOMPARE(instance.problem(),
                 QStringLiteral("Vostral cannot make sure that it runs only once. The folder "
                                "%1 cannot be used: %2.")
                     .arg(folder, problem));
        return;
    }
    QCOMPARE(claim, SingleInstance::Claim::First);
    QVERIFY(instance.isListening());
    const QString address = SingleInstance::channelAddress();
    // In every row that succeeds, the channel sits directly in the fallback folder.
    QCOMPARE(QFileInfo(address).absolutePath(), folder);
    // lstat rather than stat, so a link at the path shows as a link: the folder must be a real
    // directory with mode exactly 0700 and owned by the effective user, whether made now or left
    // from before.
    struct stat st
    {};
    QCOMPARE(::lstat(folderName.constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(st.st_uid, ::geteuid());
}

// QTEST_MAIN makes a QApplication, which the windows and QApplication::activeWindow used above
// need.
QTEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
