// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ArchiveOptions.h"
#include "jobs/Archiver.h"
#include "progress/ProgressWindow.h"
#include "progress/WindowProgress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

/// The progress window alone, and following a real run on another thread. With VOSTRAL_SCREENSHOT_DIR set
/// it also saves pictures of the window while a run is going and at its end.
class TestProgressWindow : public QObject
{
    Q_OBJECT
private slots:
    void showsProgress();
    void cleanSuccessClosesByItself();
    void failureStaysOpen();
    void sleepHeldIsSaidWhileTheRunWorks();
    void unattendedFailureClosesByItself();
    void closingARunningWindowCancels();
    void escape_data();
    void escape();
    void followsARealRun();

private:
    static void saveShot(QWidget& w, const char* name);
};

void TestProgressWindow::saveShot(QWidget& w, const char* name)
{
    // Pictures are taken only when the variable names a folder. The short wait lets the window
    // paint before it is grabbed.
    const QString dir = qEnvironmentVariable("VOSTRAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(200);
    QVERIFY(w.grab().save(dir + QLatin1Char('/') + QLatin1String(name)));
}

void TestProgressWindow::showsProgress()
{
    ProgressWindow w;
    w.show();
    // The arguments are the archive, the total file count and the total bytes; 240 << 20 bytes is
    // shown as 240.0 MB, so an MB here is 2^20 bytes.
    w.start(QStringLiteral("/home/me/Projects.zip"), 1250, 240ull << 20);
    w.advance(517, 100ull << 20, QStringLiteral("/home/me/src/vostral/tools/vostral-zip/Archiver.cpp"));
    QCOMPARE(w.countsText(), QStringLiteral("Files: 517 of 1250    Bytes: 100.0 MB of 240.0 MB"));
    QVERIFY(w.currentText().contains(QStringLiteral("Archiver.cpp")));
    // 416 is the byte share in thousandths, cut down: 100/240 = 0.4166…. The file share, 517/1250
    // = 0.4136, would give 413.
    QCOMPARE(w.progressValue(), 416);
    QCOMPARE(w.button()->text(), QStringLiteral("Cancel"));
    saveShot(w, "vostral-zip-progress.png");
}

void TestProgressWindow::cleanSuccessClosesByItself()
{
    ProgressWindow w;
    // The window closes 100 ms after a clean success; the check below allows up to 2 s.
    w.setAutoCloseDelay(100);
    w.show();
    w.start(QStringLiteral("/b/A.zip"), 2, 10);
    ArchiveResult r;
    r.archive = QStringLiteral("/b/A.zip");
    r.selected = r.stored = 2;
    r.written = true;
    w.finish(r);
    // The bar is full (1000) at a successful finish.
    QCOMPARE(w.progressValue(), 1000);
    QVERIFY(w.resultText().contains(QStringLiteral("Stored 2 of 2 files in /b/A.zip")));
    QCOMPARE(w.button()->text(), QStringLiteral("Close"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 2000);
}

void TestProgressWindow::sleepHeldIsSaidWhileTheRunWorks()
{
    // A fresh window for each value, so the note from one pass cannot carry into the other.
    for (const bool held : {false, true}) {
        ProgressWindow w;
        w.setSleepHeld(held);
        w.show();
        w.start(QStringLiteral("/b/A.zip"), 3, 300);
        QCOMPARE(w.sleepNote(),
                 held ? QStringLiteral("The computer will not go to sleep until this run ends.") : QString());
        ArchiveResult done;
        done.archive = QStringLiteral("/b/A.zip");
        done.selected = done.stored = 3;
        done.written = true;
        w.finish(done);
        // Once the run has ended, the hold is let go: the window no longer claims it.
        QCOMPARE(w.sleepNote(), QString());
    }
}

void TestProgressWindow::failureStaysOpen()
{
    struct Case
    {
        const char* what;
        ArchiveResult result;
    };
    ArchiveResult partial;
    partial.archive = QStringLiteral("/b/A.zip");
    partial.selected = 3;
    partial.stored = 2;
    partial.written = true;
    partial.problems.append({QStringLiteral("/s/pipe"), QStringLiteral("it is not a regular file")});
    ArchiveResult fatal;
    fatal.archive = QStringLiteral("/b/A.zip");
    fatal.fatal = QStringLiteral("the source folder /s does not exist.");
    // A result with no files selected, no fatal error and nothing written also counts as not
    // clean.
    ArchiveResult nothing;
    nothing.archive = QStringLiteral("/b/A.zip");
    for (const Case& c : {Case{"partial", partial}, Case{"fatal", fatal}, Case{"nothing to do", nothing}}) {
        ProgressWindow w;
        // The auto-close delay is short, yet after the 300 ms wait each window must still be open,
        // because none of these results is a clean success.
        w.setAutoCloseDelay(50);
        w.show();
        // Problems are fed as they would arrive during a run; the result text then lists them
        // after the summary.
        for (const FileProblem& p : c.result.problems)
            w.addProblem(p.path, p.reason);
        w.finish(c.result);
        QTest::qWait(300);
        QVERIFY2(w.isVisible(), c.what);
        QVERIFY2(w.resultText().contains(c.result.summary()), c.what);
        if (!c.result.problems.isEmpty())
            QVERIFY(w.resultText().contains(QStringLiteral("/s/pipe: it is not a regular file")));
        QTest::mouseClick(w.button(), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }
}

void TestProgressWindow::unattendedFailureClosesByItself()
{
    // A run nobody waits at: its window goes after a failure too, showing the result until then.
    ProgressWindow w;
    w.setAutoCloseDelay(50);
    // The window closes after every run, failures included, here 100 ms after the finish, but it
    // is still showing the result right after finish.
    w.setCloseAfterEveryRun(true, 100);
    w.show();
    ArchiveResult fatal;
    fatal.archive = QStringLiteral("/b/A.zip");
    fatal.fatal = QStringLiteral("the source folder /s does not exist.");
    w.finish(fatal);
    QVERIFY(w.isVisible());
    QVERIFY(w.resultText().contains(fatal.summary()));
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
}

void TestProgressWindow::closingARunningWindowCancels()
{
    ProgressWindow w;
    w.show();
    QSignalSpy cancel(&w, &ProgressWindow::cancelRequested);
    // Closing a running window asks for a cancel once and stays open, with its button disabled
    // until finish.
    w.close();
    QCOMPARE(cancel.count(), 1);
    QVERIFY(w.isVisible());
    QVERIFY(!w.button()->isEnabled());
    ArchiveResult r;
    r.fatal = QStringLiteral("the run was cancelled.");
    r.cancelled = true;
    w.finish(r);
    // The button that was disabled while cancelling closes the window now.
    QVERIFY(w.button()->isEnabled());
    QCOMPARE(w.button()->text(), QStringLiteral("Close"));
    QTest::mouseClick(w.button(), Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

void TestProgressWindow::escape_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("answer"); // the button pressed in the question, or 0 when none may be asked
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("closed");

    QTest::newRow("running, answered No") << false << int(QMessageBox::No) << false << false;
    QTest::newRow("running, answered Yes") << false << int(QMessageBox::Yes) << true << false;
    QTest::newRow("finished: closes without asking") << true << 0 << false << true;
}

void TestProgressWindow::escape()
{
    QFETCH(bool, finished);
    QFETCH(int, answer);
    QFETCH(bool, cancelled);
    QFETCH(bool, closed);

    ProgressWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.start(QStringLiteral("/b/A.zip"), 2, 10);
    if (finished) {
        ArchiveResult r;
        r.fatal = QStringLiteral("the source folder /s does not exist.");
        w.finish(r);
    }
    QSignalSpy cancel(&w, &ProgressWindow::cancelRequested);
    bool asked = false;
    // This timer fires inside the event loop of the question box that Escape opens, and presses
    // the row's button there. When no box is open it finds no modal widget and returns.
    QTimer::singleShot(0, &w, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked = true;
        box->button(QMessageBox::StandardButton(answer))->click();
    });
    QTest::keyClick(&w, Qt::Key_Escape);

    // A question is asked only while the run is going; a finished window closes at once.
    QCOMPARE(asked, answer != 0);
    QCOMPARE(cancel.count(), cancelled ? 1 : 0);
    QCOMPARE(w.isVisible(), !closed);
    if (cancelled)
        QVERIFY(!w.button()->isEnabled());
}

void TestProgressWindow::followsARealRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("src/docs"));
    // Each file is its line repeated 2000 times: 72000 bytes for numbers 0–9 and 74000 for 10–29,
    // 2200000 bytes in all, shown as 2.1 MB.
    for (int i = 0; i < 30; ++i) {
        QFile f(dir.filePath(QStringLiteral("src/docs/letter%1.txt").arg(i)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            QByteArray("Dear reader, this is letter number ").append(QByteArray::number(i)).repeated(2000));
    }
    // A FIFO matches the *.txt mask but is not a regular file, so 31 files are selected, 30 are
    // stored, and the run ends with SomeFilesMissing.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("src/docs/queue.txt"))).constData(),
                     0600) == 0);

    ArchiveOptions options;
    options.rootPaths = options.recurse = options.maximum = true;
    options.archive = dir.filePath(QStringLiteral("Letters.zip"));
    options.sourceFolder = dir.filePath(QStringLiteral("src"));
    options.mask = QStringLiteral("*.txt");
    Archiver archiver(options);
    WindowProgress sink;
    ProgressWindow w;
    // The window reads what the archiver reports into this sink from the worker thread.
    w.follow(&sink);
    w.show();
    int status = -1;
    // The run goes on its own thread so that the event loop inside QTRY can keep updating the
    // window.
    QThread* worker = QThread::create([&] { status = archiver.run(sink).exitStatus(); });
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(w.isFinished(), 30000);
    // The worker writes status, so the thread must be joined before status is read or the worker
    // deleted.
    worker->wait();
    delete worker;
    QCOMPARE(status, int(ArchiveResult::SomeFilesMissing));
    QVERIFY(w.isVisible());
    QVERIFY2(w.resultText().contains(QStringLiteral("Stored 30 of 31 files")), qPrintable(w.resultText()));
    QVERIFY(w.resultText().contains(QStringLiteral("queue.txt: it is not a regular file")));
    // The count during the run covers every selected file, as the result's does.
    QCOMPARE(w.countsText(), QStringLiteral("Files: 31 of 31    Bytes: 2.1 MB of 2.1 MB"));
    saveShot(w, "vostral-zip-result.png");
}

QTEST_MAIN(TestProgressWindow)
#include "TestProgressWindow.moc"
