// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingSink.h"
#include "jobs/ArchiveOptions.h"
#include "jobs/Archiver.h"
#include "jobs/Extractor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

/// Extraction as the restore window drives it: chosen entries, another folder, a decision for each
/// existing file that differs, cancel, and what became of each entry.
class TestExtractor : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void asksBeforeReplacingADifferentFile_data();
    void asksBeforeReplacingADifferentFile();
    void extractsChosenEntriesIntoAnotherFolder();
    void cancelKeepsWhatIsComplete();

private:
    // Joins a name onto the src folder of this test's directory. With no name it returns that
    // folder ending in a slash, which lets stripPrefix and the out path in
    // cancelKeepsWhatIsComplete join it directly to other text.
    QString src(const QString& name = QString()) const
    {
        return m_dir.filePath(QStringLiteral("src/") + name);
    }
    QString archive() const { return m_dir.filePath(QStringLiteral("A.zip")); }
    void backup();

    // Replaced in init before each test, so every test gets a new empty folder; replacing it
    // deletes the previous one.
    std::unique_ptr<QTemporaryDir> m_holder;
    QDir m_dir;
};

namespace {

// The default mtime of 1000000000 is the time extractsChosenEntriesIntoAnotherFolder expects back
// on an extracted file. A failed check returns from this helper only, but QTest still records it
// as a failure.
void writeFile(const QString& path, const QByteArray& data, qint64 mtime = 1000000000)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
    // Data must be flushed before the time is set, or the buffered write would reach the disk
    // later and move the modification time again.
    QVERIFY(f.flush());
    QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(mtime), QFileDevice::FileModificationTime));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives the marker "<missing>", so the tests can check that a file is
    // absent with the same comparison they use for its content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

void TestExtractor::init()
{
    m_holder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_holder->isValid());
    // Names are stored from the root and walked back without following links: use the real path.
    m_dir.setPath(QFileInfo(m_holder->path()).canonicalFilePath());
    // The letter is 9 bytes, a.txt is 5000 bytes and b.txt is 1 byte. The archive stores them in
    // the order letter, a.txt, b.txt, and setEntries indexes use that order.
    writeFile(src(QStringLiteral("letter.txt")), "dear bank");
    writeFile(src(QStringLiteral("notes/a.txt")), QByteArray(5000, 'a'));
    writeFile(src(QStringLiteral("notes/b.txt")), "b");
}

void TestExtractor::backup()
{
    ArchiveOptions options;
    options.archive = archive();
    options.sourceFolder = src();
    options.mask = QStringLiteral("*.*");
    options.recurse = true;
    // rootPaths stores each name as its full path without the leading slash, which is why the
    // tests compare against src(...).mid(1).
    options.rootPaths = true;
    RecordingSink sink;
    // Every test relies on a complete archive of all three files, so a failed backup stops the
    // test here.
    QCOMPARE(Archiver(options).run(sink).exitStatus(), int(ArchiveResult::Success));
}

void TestExtractor::asksBeforeReplacingADifferentFile_data()
{
    QTest::addColumn<QByteArray>("existing"); // what the disk holds in place of the letter
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("status");
    // At 17 bytes this differs in size from the 9-byte letter; the next row keeps the size and
    // changes only the content.
    const QByteArray newer("my own newer text");
    QTest::newRow("replace") << newer << int(Extractor::Decision::Replace) << QByteArray("dear bank")
                             << int(EntryOutcome::Extracted) << int(ArchiveResult::Success);
    // As long as the letter but not the same: only size and checksum together make a file the entry.
    QTest::newRow("replace one of the same size")
        << QByteArray("dear bunk") << int(Extractor::Decision::Replace) << QByteArray("dear bank")
        << int(EntryOutcome::Extracted) << int(ArchiveResult::Success);
    QTest::newRow("leave") << newer << int(Extractor::Decision::Leave) << newer
                           << int(EntryOutcome::LeftExisting) << int(ArchiveResult::Success);
    // An outcome of -1 marks the row in which no outcomes are expected at all.
    QTest::newRow("cancel") << newer << int(Extractor::Decision::Cancel) << newer << -1
                            << int(ArchiveResult::NotWritten);
}

void TestExtractor::asksBeforeReplacingADifferentFile()
{
    QFETCH(QByteArray, existing);
    QFETCH(int, answer);
    QFETCH(QByteArray, content);
    QFETCH(int, outcome);
    QFETCH(int, status);
    backup();
    // The letter is changed after the backup and given a later mtime. b.txt is removed so it has
    // to be restored, and a.txt stays identical. Only the letter should prompt a question.
    writeFile(src(QStringLiteral("letter.txt")), existing, 2000000000);
    QFile::remove(src(QStringLiteral("notes/b.txt")));

    ExtractOptions options;
    // Names stored from the root, extracted into "/", land back at their original absolute paths.
    options.target = QStringLiteral("/");
    // Even with "replace" as the policy, the answer decides.
    options.existing = ExistingFiles::Replace;
    Extractor extractor(archive(), options);
    QStringList asked;
    extractor.setDecision([&](const ExistingFile& f) {
        asked << f.entry->name + QStringLiteral(" at ") + f.path + QStringLiteral(" of ") +
                     QString::number(f.status.size);
        return Extractor::Decision(answer);
    });
    RecordingSink sink;
    const ArchiveResult result = extractor.run(sink);
    QCOMPARE(result.exitStatus(), status);
    const QString letter = src(QStringLiteral("letter.txt"));
    // Exactly one question is expected. Its size is that of the file on disk, not the entry's: 17
    // for the newer text, 9 for "dear bunk".
    QCOMPARE(asked, QStringList{letter.mid(1) + QStringLiteral(" at ") + letter + QStringLiteral(" of ") +
                                QString::number(existing.size())});
    QCOMPARE(readFile(letter), content);

    // The entries in the archive's order: the letter first, then the notes (b.txt missing, a.txt there).
    QList<int> kinds;
    for (const EntryOutcome& o : extractor.outcomes())
        kinds << o.kind;
    // A cancel on the first question leaves no outcomes, does not restore b.txt, and says so in
    // the summary.
    if (outcome < 0) {
        QVERIFY(kinds.isEmpty());
        QCOMPARE(readFile(src(QStringLiteral("notes/b.txt"))), QByteArray("<missing>"));
        QVERIFY2(sink.summary.contains(QStringLiteral("cancelled")), qPrintable(sink.summary));
    } else {
        QCOMPARE(kinds, (QList<int>{outcome, EntryOutcome::AlreadyThere, EntryOutcome::Extracted}));
        QCOMPARE(readFile(src(QStringLiteral("notes/b.txt"))), QByteArray("b"));
        // With Replace both the letter and b.txt are written (2); with Leave only b.txt is (1).
        // The unchanged a.txt counts as reused.
        QCOMPARE(result.stored, quint64(outcome == EntryOutcome::Extracted ? 2 : 1));
        QCOMPARE(result.reused, quint64(1));
        QCOMPARE(result.kept, quint64(outcome == EntryOutcome::LeftExisting ? 1 : 0));
    }
}

void TestExtractor::extractsChosenEntriesIntoAnotherFolder()
{
    backup();
    ExtractOptions options;
    options.target = m_dir.filePath(QStringLiteral("elsewhere"));
    // Removing the stored folder prefix puts notes/a.txt at elsewhere/notes/a.txt instead of under
    // the full original path.
    options.stripPrefix = src().mid(1); // the item's folder, as stored from the root
    Extractor extractor(archive(), options);
    extractor.setEntries({1, 2}); // notes/a.txt and notes/b.txt
    RecordingSink sink;
    QCOMPARE(extractor.run(sink).exitStatus(), int(ArchiveResult::Success));
    // Only the two chosen entries are started; the letter at index 0 is skipped.
    QCOMPARE(sink.startedFiles, quint64(2));
    QCOMPARE(readFile(m_dir.filePath(QStringLiteral("elsewhere/notes/a.txt"))), QByteArray(5000, 'a'));
    QCOMPARE(readFile(m_dir.filePath(QStringLiteral("elsewhere/notes/b.txt"))), QByteArray("b"));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("elsewhere/letter.txt"))));
    // The archive's modification time is restored, not the time of extraction.
    QCOMPARE(
        QFileInfo(m_dir.filePath(QStringLiteral("elsewhere/notes/a.txt"))).lastModified().toSecsSinceEpoch(),
        qint64(1000000000));
    QCOMPARE(extractor.outcomes().size(), size_t(2));
    // Outcome names keep the stored name; the stripped prefix does not appear in them.
    QCOMPARE(extractor.outcomes()[0].name, src(QStringLiteral("notes/a.txt")).mid(1));
}

void TestExtractor::cancelKeepsWhatIsComplete()
{
    backup();
    ExtractOptions options;
    options.target = m_dir.filePath(QStringLiteral("out"));
    Extractor extractor(archive(), options);
    RecordingSink sink;
    // Cancel is requested once the first entry, the letter, has been finished.
    sink.onProgress = [&](quint64 filesDone) {
        if (filesDone == 1)
            extractor.cancel();
    };
    const ArchiveResult result = extractor.run(sink);
    QCOMPARE(result.exitStatus(), int(ArchiveResult::NotWritten));
    QCOMPARE(result.stored, quint64(1));
    QVERIFY2(result.summary().contains(QStringLiteral("1 entry written before that is complete")),
             qPrintable(result.summary()));
    // With no stripPrefix, each stored name is appended under out; src() starts and ends with a
    // slash, so plain concatenation gives the folder.
    const QString out = m_dir.filePath(QStringLiteral("out")) + src();
    QCOMPARE(readFile(out + QStringLiteral("letter.txt")), QByteArray("dear bank"));
    QVERIFY(!QFile::exists(out + QStringLiteral("notes/a.txt")));
    // Not even a partial or hidden temporary file of a.txt is left behind.
    QCOMPARE(QDir(out + QStringLiteral("notes")).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

QTEST_GUILESS_MAIN(TestExtractor)
#include "TestExtractor.moc"
