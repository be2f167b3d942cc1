// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/ArchiverReport.h"
#include "journal/RunSummary.h"

#include <QTest>
#include <QTimeZone>

/// The texts that tell how a run ended, and how an archiver's end is judged.
class TestRunSummary : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills a table that QTest runs its matching slot over once per row, while
    // fromExit and notice check their cases inline.
    void text_data();
    void text();
    void fromResult_data();
    void fromResult();
    void fromExit();
    void notice();
    void itemText_data();
    void itemText();
};

namespace {

// A fixed locale keeps the expected texts, with the grouping comma in 1,204 and the decimal point
// in 4.1 s, from following the machine's locale.
const QLocale English(QLocale::English, QLocale::UnitedStates);

// Builds a backup run of the item Letters that ends ms milliseconds after its start, so the
// summary can derive a duration: the default 4100 ms reads as 4.1 s. Counts, reason and archive
// are left unset, and each test fills in only what it checks.
RunRecord record(RunState state, qint64 ms = 4100)
{
    RunRecord run;
    run.itemName = QStringLiteral("Letters");
    run.end.state = state;
    // A fixed start in UTC keeps the measured duration free of the local zone and its clock
    // changes.
    run.started = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    run.end.ended = run.started.addMSecs(ms);
    return run;
}

} // namespace

void TestRunSummary::text_data()
{
    // RunState goes into the table as an int and is cast back in text(). In the four count
    // columns, -1 is the value that text() turns into an unreported field.
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("stored"); // -1: unknown
    QTest::addColumn<qint64>("notStored");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");

    // The expected sizes step in units of 1024: 212 << 20 bytes reads as 212 MB, and 81 << 20 as
    // 81 MB. The arrow runs from the bytes read to the bytes written.
    QTest::newRow("ok") << int(RunState::Ok) << 4100ll << 1204ll << 0ll << (212ll << 20) << (81ll << 20) << ""
                        << "OK · 1,204 files · 212 MB → 81 MB · 4.1 s";
    // 4608 bytes is 4.5 × 1024 and reads as 4.5 kB, while 900 stays in bytes. A single file takes
    // the singular "file".
    QTest::newRow("ok, one small file") << int(RunState::Ok) << 300ll << 1ll << 0ll << 4608ll << 900ll << ""
                                        << "OK · 1 file · 4.5 kB → 900 bytes · 0.3 s";
    // With 0 bytes read, the arrow form gives way to the archive's size alone. 20 ms rounds down
    // to 0.0 s.
    QTest::newRow("ok, nothing read")
        << int(RunState::Ok) << 20ll << 300ll << 0ll << 0ll << (42ll << 20) << ""
        << "OK · 300 files · archive 42 MB · 0.0 s";
    // With every count unknown, only the duration is left: 192000 ms is 3 min 12 s.
    QTest::newRow("ok, other archiver, minutes")
        << int(RunState::Ok) << 192000ll << -1ll << -1ll << -1ll << -1ll << ""
        << "OK · 3 min 12 s";
    // 7,500,000 ms is 2 h 5 min. The minutes are padded to two digits, and the seconds are dropped
    // at this length.
    QTest::newRow("ok, hours") << int(RunState::Ok) << 7500000ll << -1ll << -1ll << -1ll << -1ll << ""
                               << "OK · 2 h 05 min";
    // A partial run shows only how many files were not stored (2 here). The stored count, the
    // sizes and the duration are left out.
    QTest::newRow("partial") << int(RunState::Partial) << 4100ll << 3ll << 2ll << 10ll << 5ll << ""
                             << "2 files not stored";
    QTest::newRow("partial, one") << int(RunState::Partial) << 4100ll << 3ll << 1ll << 10ll << 5ll << ""
                                  << "1 file not stored";
    // A failed run puts its reason after the fixed "Failed: " label.
    QTest::newRow("failed") << int(RunState::Failed) << 4100ll << -1ll << -1ll << -1ll << -1ll
                            << "no space left on device"
                            << "Failed: no space left on device";
    QTest::newRow("cancelled") << int(RunState::Cancelled) << 4100ll << -1ll << -1ll << -1ll << -1ll << ""
                               << "Cancelled";
    // Not started and interrupted give the reason "x" and still show a fixed text, so the reason
    // is ignored for these states.
    QTest::newRow("not started") << int(RunState::NotStarted) << 0ll << -1ll << -1ll << -1ll << -1ll << "x"
                                 << "Archiver could not be started";
    QTest::newRow("interrupted") << int(RunState::Interrupted) << 0ll << -1ll << -1ll << -1ll << -1ll << "x"
                                 << "Interrupted";
    // Running and Starting read the same, so the user sees no step between them.
    QTest::newRow("running") << int(RunState::Running) << 0ll << -1ll << -1ll << -1ll << -1ll << ""
                             << "Running";
    QTest::newRow("starting") << int(RunState::Starting) << 0ll << -1ll << -1ll << -1ll << -1ll << ""
                              << "Running";
    // A missing drive and a deferred run both put their reason after a fixed label, as a failed
    // run does.
    QTest::newRow("drive not present") << int(RunState::DriveMissing) << 0ll << -1ll << -1ll << -1ll << -1ll
                                       << "the drive STICK is not plugged in"
                                       << "Drive not present: the drive STICK is not plugged in";
    QTest::newRow("deferred") << int(RunState::Deferred) << 0ll << -1ll << -1ll << -1ll << -1ll
                              << "on battery at 18 %"
                              << "Deferred: on battery at 18 %";
}

void TestRunSummary::text()
{
    QFETCH(int, state);
    QFETCH(qint64, ms);
    QFETCH(qint64, stored);
    QFETCH(qint64, notStored);
    QFETCH(qint64, read);
    QFETCH(qint64, written);
    QFETCH(QString, reason);
    QFETCH(QString, text);

    RunRecord run = record(RunState(state), ms);
    // Any negative value becomes std::nullopt, so the summary sees the count as unreported rather
    // than as zero.
    const auto known = [](qint64 n) { return n < 0 ? std::nullopt : std::optional<qint64>(n); };
    run.end.filesStored = known(stored);
    run.end.filesNotStored = known(notStored);
    run.end.bytesRead = known(read);
    run.end.bytesWritten = known(written);
    run.end.reason = reason;
    // The text is built from the state, the end's counts and reason, and the span from started to
    // ended.
    QCOMPARE(RunSummary::text(run, English), text);
}

void TestRunSummary::fromResult_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("problems");

    // Fields that every row shares; json() wraps them with the row's own fields into one object.
    // Each row therefore carries the archive /m/L.zip and 5 bytes written, which fromResult()
    // checks for every report that parses.
    const QByteArray base =
        R"("program": "vostral-zip", "format": 1, "archive": "/m/L.zip", "filesSelected": 2,
        "filesStored": 2, "bytesRead": 10, "bytesWritten": 5, "message": "")";
    auto json = [&](const char* rest) { return "{" + base + ", " + rest + "}"; };
    // Exit status 0 with an archive written gives Ok, with no reason and no problems.
    QTest::newRow("written")
        << json(R"("exitStatus": 0, "written": true, "cancelled": false, "filesNotStored": 0,
        "reason": "", "problems": [])")
        << int(RunState::Ok) << "" << 0;
    // Exit status 1 with an archive written gives Partial. The listed problem is carried into the
    // end.
    QTest::newRow("written in part")
        << json(R"("exitStatus": 1, "written": true, "cancelled": false, "filesNotStored": 1,
        "reason": "", "problems": [{"path": "/a/p", "reason": "it is not a regular file"}])")
        << int(RunState::Partial) << "" << 1;
    // An archiver that ends well but wrote nothing has backed up nothing.
    QTest::newRow("nothing matched") << json(R"("exitStatus": 0, "written": false, "cancelled": false,
        "filesNotStored": 0, "reason": "", "problems": [])")
                                     << int(RunState::Failed) << "nothing backed up: no archive was written"
                                     << 0;
    // Exit status 1 without an archive is Failed, not Partial, so whether an archive was written
    // decides. The reason is filled in even though the report gave none.
    QTest::newRow("nothing could be stored") << json(R"("exitStatus": 1, "written": false, "cancelled": false,
        "filesNotStored": 1, "reason": "", "problems": [{"path": "/a/p", "reason": "gone"}])")
                                             << int(RunState::Failed) << "no file could be stored" << 1;
    // The report's reason is kept, with its leading capital lowered: "No space left on device"
    // becomes "no space left on device".
    QTest::newRow("full disk")
        << json(R"("exitStatus": 3, "written": false, "cancelled": false, "filesNotStored": 0,
        "reason": "No space left on device", "problems": [])")
        << int(RunState::Failed) << "no space left on device" << 0;
    // cancelled: true wins over exit status 3. The report's reason is dropped and the end is left
    // with none.
    QTest::newRow("cancelled")
        << json(R"("exitStatus": 3, "written": false, "cancelled": true, "filesNotStored": 0,
        "reason": "the run was cancelled", "problems": [])")
        << int(RunState::Cancelled) << "" << 0;
    // A first word in capitals is not lowered the way "No" is in the full-disk row. This row also
    // has no filesNotStored field and still parses.
    QTest::newRow("a capital word stays") << json(R"("exitStatus": 3, "written": false, "cancelled": false,
        "reason": "ZIP64 needed", "problems": [])")
                                          << int(RunState::Failed) << "ZIP64 needed" << 0;
    // A JSON object from another program is refused, and fromResult returns nothing. State -1
    // marks the rows that expect this.
    QTest::newRow("not a result") << QByteArray(R"({"program": "other", "exitStatus": 0})") << -1 << "" << 0;
    // A report cut off mid-field also gives nothing, rather than a partly filled end.
    QTest::newRow("torn") << QByteArray(R"({"program": "vostral-zip", "exitSt)") << -1 << "" << 0;
}

void TestRunSummary::fromResult()
{
    QFETCH(QByteArray, json);
    QFETCH(int, state);
    QFETCH(QString, reason);
    QFETCH(int, problems);

    // Rows with a negative state expect no end at all. The other rows expect a parsed end whose
    // state, reason and problem count match.
    const std::optional<RunEnd> end = ArchiverReport::fromResult(json);
    if (state < 0) {
        QVERIFY(!end);
        return;
    }
    QVERIFY(end);
    QCOMPARE(int(end->state), state);
    QCOMPARE(end->reason, reason);
    QCOMPARE(end->problems.size(), problems);
    QCOMPARE(end->archive, QStringLiteral("/m/L.zip"));
    QCOMPARE(end->bytesWritten, std::optional<qint64>(5));
}

void TestRunSummary::fromExit()
{
    // Any other archiver: 0 is success, everything else (1 included) wrote nothing.
    QCOMPARE(ArchiverReport::fromExit(0).state, RunState::Ok);
    // The fallback reason names the exit status it was given.
    QCOMPARE(ArchiverReport::fromExit(1).state, RunState::Failed);
    QCOMPARE(ArchiverReport::fromExit(1).reason, QStringLiteral("the archiver ended with exit status 1"));
    // A missing exit status also counts as Failed.
    QCOMPARE(ArchiverReport::fromExit(std::nullopt).state, RunState::Failed);
}

void TestRunSummary::notice()
{
    // Five problems are given, and the notice lists some of them by path.
    RunRecord run = record(RunState::Partial);
    run.end.filesNotStored = 5;
    QList<RunProblem> problems;
    for (int i = 1; i <= 5; ++i)
        problems.append({QStringLiteral("/a/f%1").arg(i), QStringLiteral("gone")});
    const auto partial = RunSummary::notice(run, problems, English);
    QVERIFY(partial);
    QCOMPARE(partial->summary, QStringLiteral("Backup of Letters: 5 files not stored"));
    // Only the first three problems are listed, and the remaining two are summed up as "and 2
    // more".
    QCOMPARE(partial->body, QStringLiteral("/a/f1: gone\n/a/f2: gone\n/a/f3: gone\nand 2 more"));
    // A partial run gives a notice that is not critical.
    QVERIFY(!partial->critical);

    // A failed run gives a critical notice. Its body holds the reason, then the archive's path on
    // its own line.
    run = record(RunState::Failed);
    run.end.reason = QStringLiteral("no space left on device");
    run.end.archive = QStringLiteral("/media/usb/Letters.zip");
    QCOMPARE(RunSummary::notice(run, {}, English)->summary, QStringLiteral("Backup of Letters failed"));
    QCOMPARE(RunSummary::notice(run, {}, English)->body,
             QStringLiteral("no space left on device\nArchive: /media/usb/Letters.zip"));
    QVERIFY(RunSummary::notice(run, {}, English)->critical);
    // Runs that ended well or are still going give no notice (std::nullopt).
    QVERIFY(!RunSummary::notice(record(RunState::Ok), {}, English));
    QVERIFY(!RunSummary::notice(record(RunState::Running), {}, English));
    // A run that never began because its drive was away, or was put off, raises no notification: the
    // overdue warning tells when that goes on too long.
    QVERIFY(!RunSummary::notice(record(RunState::DriveMissing), {}, English));
    QVERIFY(!RunSummary::notice(record(RunState::Deferred), {}, English));
    // The journal keeps their words, and reads them back.
    for (const RunState state : {RunState::DriveMissing, RunState::Deferred})
        QCOMPARE(runStateFromText(runStateText(state)), state);
}

void TestRunSummary::itemText_data()
{
    QTest::addColumn<int>("backup"); // -1: no backup run
    QTest::addColumn<int>("verify"); // -1: no verify run
    QTest::addColumn<QString>("text");

    const int none = -1;
    // In itemText(), each backup run gets 3 files not stored and a full-disk reason, and each
    // verify run gets 1 file not stored and "the archive is missing". The expected texts show how
    // each state uses those values.
    QTest::newRow("backup alone") << int(RunState::Partial) << none << "3 files not stored";
    // The verify's text follows the backup's after "; ".
    QTest::newRow("verified after a partial backup")
        << int(RunState::Partial) << int(RunState::Ok) << "3 files not stored; verified OK";
    QTest::newRow("verified after a failed backup")
        << int(RunState::Failed) << int(RunState::Ok) << "Failed: no space left on device; verified OK";
    QTest::newRow("damaged") << int(RunState::Partial) << int(RunState::Partial)
                             << "3 files not stored; verify: 1 entry damaged";
    // The Ok backup has no counts or sizes set, so its text is only "OK · 4.1 s". The failed
    // verify shows its reason after "verify failed: ".
    QTest::newRow("unreadable") << int(RunState::Ok) << int(RunState::Failed)
                                << "OK · 4.1 s; verify failed: the archive is missing";
    // A verify still running reads "verifying".
    QTest::newRow("verifying") << int(RunState::Ok) << int(RunState::Running) << "OK · 4.1 s; verifying";
    // With no backup run, the verify's text starts the line and is capitalised: "Verify: ...".
    QTest::newRow("verify alone") << none << int(RunState::Partial) << "Verify: 1 entry damaged";
}

void TestRunSummary::itemText()
{
    QFETCH(int, backup);
    QFETCH(int, verify);
    QFETCH(QString, text);
    // ItemRuns holds an optional backup run and an optional verify run. Rows with -1 leave that
    // run empty.
    ItemRuns runs;
    if (backup >= 0) {
        runs.backup = record(RunState(backup));
        runs.backup->end.filesNotStored = 3;
        runs.backup->end.reason = QStringLiteral("no space left on device");
    }
    if (verify >= 0) {
        runs.verify = record(RunState(verify));
        // record() leaves the kind at its default. Marking the run as a verify is what makes the
        // summary use its verify wording.
        runs.verify->kind = RunKind::Verify;
        runs.verify->end.filesNotStored = 1;
        runs.verify->end.reason = QStringLiteral("the archive is missing");
    }
    QCOMPARE(RunSummary::itemText(runs, English), text);
    // The tip has a line for each run, the backup's first.
    const QStringList tip = RunSummary::itemTip(runs, English).split(QLatin1Char('\n'));
    // The tip is split on newlines, so the count of lines must equal the count of runs present.
    QCOMPARE(tip.size(), int(backup >= 0) + int(verify >= 0));
    QVERIFY2(backup < 0 || tip.constFirst().startsWith(QStringLiteral("Last backup, ")),
             qPrintable(tip.constFirst()));
    QVERIFY2(verify < 0 || tip.constLast().startsWith(QStringLiteral("Last verify, ")),
             qPrintable(tip.constLast()));
}

QTEST_GUILESS_MAIN(TestRunSummary)
#include "TestRunSummary.moc"
