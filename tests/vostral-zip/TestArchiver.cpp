// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFiles.h"
#include "files/FileSystem.h"
#include "jobs/ArchiveOptions.h"
#include "jobs/Archiver.h"
#include "jobs/ProgressSink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

/// Runs of the archiver in which the disk or another program does something at an awkward moment; the
/// archives are checked with unzip and zipinfo.
class TestArchiver : public QObject
{
    Q_OBJECT
private slots:
    // init and cleanup run around every test function and data row; m_dir itself lasts for the
    // whole run, so cleanup empties it and init makes src and out again.
    void init();
    void cleanup();
    void folderFlushFailureIsReportedAsWritten();
    void fileChangedWhileReadIsReported_data();
    void fileChangedWhileReadIsReported();
    void unchangedTreeLeavesTheArchiveUntouched_data();
    void unchangedTreeLeavesTheArchiveUntouched();

private:
    // Adds sourceFolder to archive() with every file selected; recursion is off unless asked for.
    ArchiveResult run(const QString& sourceFolder, bool recurse = false);
    QString archive() const { return m_dir.filePath(QStringLiteral("out/A.zip")); }
    QString source() const { return m_dir.filePath(QStringLiteral("src")); }
    // Temporary files a run left behind in the out folder; every test expects there to be none.
    QStringList leftovers() const;

    QTemporaryDir m_dir;
};

namespace {

using TestFiles::writeFile;

/// A sink that keeps nothing: the tests look at the result and the archive.
class QuietSink : public ProgressSink
{
public:
    void note(const QString&) override {}
    void started(const QString&, quint64, quint64) override {}
    void progress(quint64, quint64, const QString&) override {}
    void problem(const FileProblem&) override {}
    void finished(const ArchiveResult&) override {}
};

// Declared ahead because damageEntry reads the archive before the definition further down.
QByteArray readFile(const QString& path);

// Sets both the access and the modification time to whole seconds; flag 0 follows a symbolic link
// rather than changing the link itself.
void setTime(const QString& path, qint64 mtime)
{
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

/// What tells whether a file was written again: a new archive is a new file renamed into place.
struct Stamp
{
    // A missing file gives the default stamp; since stat never reports a size of -1, that stamp
    // never equals the stamp of an existing file.
    ino_t inode = 0;
    qint64 modifiedNs = 0;
    qint64 size = -1;
    // The defaulted comparison checks all three members, so a rename into place (new inode) or any
    // rewrite (new time or size) makes stamps differ.
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QString& path)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Modification time in nanoseconds: 1500000000 seconds becomes 1500000000000000000, well
    // inside the qint64 range.
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
}

/// Spoils the first byte of an entry's stored data, leaving the directory as it is (bit rot).
void damageEntry(const QString& archive, const QByteArray& name)
{
    // Reads a 16-bit little-endian value; in a local file header the name length sits at offset
    // 26, the extra field length at 28, and the name starts at 30.
    QByteArray data = readFile(archive);
    auto le16 = [&](qsizetype at) { return int(uchar(data[at])) | (int(uchar(data[at + 1])) << 8); };
    // Walks the local header signatures, searching again from four bytes past each hit so the same
    // one is not found twice.
    for (qsizetype at = data.indexOf("PK\x03\x04"); at >= 0; at = data.indexOf("PK\x03\x04", at + 4)) {
        if (data.mid(at + 30, le16(at + 26)) != name)
            continue;
        // The data starts after the name and the extra field: with a 5-byte name and no extra
        // field, at at + 35. XOR with 0x55 changes that byte, and the central directory is left as
        // it was, so only reading the data shows the damage.
        data[at + 30 + le16(at + 26) + le16(at + 28)] ^= 0x55;
        QFile f(archive);
        // Opening WriteOnly truncates the file, which is then written whole with the damaged byte.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
        return;
    }
    // Like QVERIFY above, QFAIL returns only from this helper; the running test is still marked as
    // failed.
    QFAIL("no such entry");
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, which no comparison here treats as a match.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Output and exit status of one of the unzip tools.
QByteArray tool(const QString& program, const QStringList& arguments, int* status = nullptr)
{
    // After a two-minute timeout the output is empty and status is not set, so the -1 from
    // verifyArchive stays and the check fails.
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000))
        return QByteArray();
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

void verifyArchive(const QString& archive)
{
    int status = -1;
    // unzip -t checks every entry against its CRC; any failure gives a nonzero status, and its
    // output becomes the failure message.
    const QByteArray out = tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &status);
    QVERIFY2(status == 0, out.constData());
}

QStringList entryNames(const QString& archive)
{
    // zipinfo -1 prints one name per line; the final newline leaves an empty item, removed next,
    // and sorting makes the comparison independent of entry order; folder entries keep their
    // trailing '/', as in "empty/".
    QStringList names =
        QString::fromUtf8(tool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive})).split('\n');
    names.removeAll(QString());
    names.sort();
    return names;
}

QByteArray entryData(const QString& archive, const QString& name)
{
    // unzip -p writes the entry's data to standard output, so this returns its bytes.
    return tool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, name});
}

} // namespace

void TestArchiver::init()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("src")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("out")));
}

void TestArchiver::cleanup()
{
    // Resets every hook, so a hook set by a test that failed early cannot act on the next test.
    filesystem::testHooks() = filesystem::TestHooks();
    QDir(source()).removeRecursively();
    QDir(m_dir.filePath(QStringLiteral("out"))).removeRecursively();
}

ArchiveResult TestArchiver::run(const QString& sourceFolder, bool recurse)
{
    ArchiveOptions options;
    options.add = true;
    options.recurse = recurse;
    options.archive = archive();
    options.sourceFolder = sourceFolder;
    options.mask = QStringLiteral("*.*");
    Archiver archiver(options);
    // Two threads, so that small files are read on a worker thread, which the hook tests rely on.
    archiver.setThreads(2);
    QuietSink sink;
    return archiver.run(sink);
}

QStringList TestArchiver::leftovers() const
{
    // Hidden files are included as well, so a temporary file whose name begins with a dot is also
    // found.
    return QDir(m_dir.filePath(QStringLiteral("out")))
        .entryList({QStringLiteral("*.vztmp")}, QDir::Files | QDir::Hidden);
}

void TestArchiver::folderFlushFailureIsReportedAsWritten()
{
    // The first run creates the archive with a.txt; the new b.txt makes the second run write a new
    // archive.
    writeFile(source() + "/a.txt", "first");
    QCOMPARE(run(source()).exitStatus(), int(ArchiveResult::Success));
    writeFile(source() + "/b.txt", "second");

    // The rename has happened; only the flush of the folder after it fails.
    const std::string outFolder = QFile::encodeName(m_dir.filePath(QStringLiteral("out"))).toStdString();
    // EIO for the out folder only; every other folder sync reports success.
    filesystem::testHooks().syncFolder = [outFolder](const std::string& folder) {
        return folder == outFolder ? EIO : 0;
    };
    const ArchiveResult r = run(source());
    QVERIFY2(r.fatal.isEmpty(), qPrintable(r.summary()));
    // Expected outcome: no fatal error and the archive counted as written with both files, yet the
    // exit status is SomeFilesMissing because the sync could not be confirmed.
    QVERIFY(r.written);
    QCOMPARE(r.exitStatus(), int(ArchiveResult::SomeFilesMissing));
    QCOMPARE(r.stored, quint64(2));
    const QString summary = r.summary();
    QVERIFY2(!summary.contains(QStringLiteral("not written")), qPrintable(summary));
    QVERIFY2(!summary.contains(QStringLiteral("previous archive, if any, is unchanged")),
             qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Stored 2 of 2 files")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("could not be confirmed on the disk")), qPrintable(summary));
    // The summary must carry the system's text for EIO.
    QVERIFY2(summary.contains(QString::fromLocal8Bit(strerror(EIO))), qPrintable(summary));

    // What the message says is what is on the disk: the new archive.
    verifyArchive(archive());
    QCOMPARE(entryNames(archive()), (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(entryData(archive(), QStringLiteral("b.txt")), QByteArray("second"));
    QCOMPARE(leftovers(), QStringList());
}

void TestArchiver::fileChangedWhileReadIsReported_data()
{
    // Each row gives a file size, the read offset at which the file is changed, the kind of
    // change, and what the archive held before the run.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("changeAt"); ///< the read offset at which the other program writes
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("before");

    // Small files are read whole on a worker thread; large ones are streamed in chunks (and, when their
    // size and time match the previous entry, first read through to check their CRC).
    const struct
    {
        const char* name;
        qint64 size;
        qint64 changeAt;
    } sizes[] = {{"small", 5000, 0}, {"large", (33 << 20) + 123, 4 << 20}};
    // Before the run the archive has no entry for the file, an entry of an older version of it, or an
    // entry of this very version (and another file changed, or nothing else did, so that the archive
    // would be left as it is).
    for (const auto& s : sizes)
        for (const char* change : {"grows", "shrinks", "is rewritten"})
            for (const char* before : {"none", "older", "same", "untouched"})
                QTest::addRow("%s file %s, previous entry: %s", s.name, change, before)
                    << s.size << s.changeAt << QString::fromLatin1(change) << QString::fromLatin1(before);
}

void TestArchiver::fileChangedWhileReadIsReported()
{
    QFETCH(qint64, size);
    QFETCH(qint64, changeAt);
    QFETCH(QString, change);
    QFETCH(QString, before);

    const QString path = source() + "/data.bin";
    const qint64 earlier = 1500000000, later = 1600000000;
    // other.txt is always present, so the archive always has an entry besides data.bin.
    writeFile(source() + "/other.txt", "other");
    QByteArray previous;
    if (before != QLatin1String("none")) {
        writeFile(path, "version one", earlier, size);
        // A first run stores version one; previous keeps its bytes so the entry can be checked
        // after the failed read.
        QCOMPARE(run(source()).exitStatus(), int(ArchiveResult::Success));
        previous = readFile(path);
        // "older" leaves a newer version on the disk; "same" leaves data.bin alone but changes
        // other.txt, so a new archive is still needed; "untouched" changes nothing.
        if (before == QLatin1String("older"))
            writeFile(path, "version two", later, size);
        if (before == QLatin1String("same"))
            writeFile(source() + "/other.txt", "other, changed");
    } else {
        // With no earlier run there is no archive yet, and its stamp below is the default one.
        writeFile(path, "version two", later, size);
    }

    const Stamp archiveBefore = stampOf(archive());
    const std::string target = QFile::encodeName(path).toStdString();
    std::atomic<bool> done{false};
    // Only reads of data.bin at or past changeAt qualify; done.exchange(true) returns the earlier
    // value, so only the first qualifying read makes the change, even when reads run on more than
    // one thread.
    filesystem::testHooks().beforeRead = [&](const std::string& file, uint64_t offset) {
        if (file != target || offset < uint64_t(changeAt) || done.exchange(true))
            return;
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite))
            return;
        if (change == QLatin1String("grows")) {
            // Grows: 4096 bytes appended at the end. Shrinks: cut to half its size.
            f.seek(f.size());
            f.write(QByteArray(4096, 'x'));
        } else if (change == QLatin1String("shrinks")) {
            f.resize(f.size() / 2);
        } else {
            // For the large file the change comes at 4 MiB, after the start has been read, so the
            // rewritten bytes lie behind the read position.
            f.write("REWRITTEN"); // same size, at the start, which a large file has already passed
        }
    };
    const ArchiveResult r = run(source());
    // The hook captures locals of this function by reference, so it is reset before those go out
    // of scope.
    filesystem::testHooks() = filesystem::TestHooks();
    // Proves the change really happened during the run and not before or after it.
    QVERIFY(done);

    // Exactly one problem is expected, for data.bin, with this exact reason; the archive still
    // counts as written, and is reported as left unchanged only in the "untouched" rows.
    QCOMPARE(r.exitStatus(), int(ArchiveResult::SomeFilesMissing));
    QCOMPARE(r.problems.size(), 1);
    QCOMPARE(r.problems[0].path, path);
    QCOMPARE(r.problems[0].reason, QStringLiteral("it changed while it was being read"));
    QVERIFY(r.written);
    QCOMPARE(r.unchanged, before == QLatin1String("untouched"));
    if (r.unchanged)
        QVERIFY(stampOf(archive()) == archiveBefore);
    verifyArchive(archive());
    // other.txt must hold its current content, the changed text only in the "same" rows.
    QCOMPARE(entryData(archive(), QStringLiteral("other.txt")),
             QByteArray(before == QLatin1String("same") ? "other, changed" : "other"));
    if (before == QLatin1String("none")) {
        // A file that changed during its first read is not stored at all.
        QCOMPARE(entryNames(archive()), QStringList{"other.txt"});
    } else {
        // The entry of the earlier run stays as it was, rather than a torn copy.
        QCOMPARE(entryNames(archive()), (QStringList{"data.bin", "other.txt"}));
        // Equal to the bytes saved after the first run, so the entry is version one even when
        // version two was on the disk.
        QVERIFY(entryData(archive(), QStringLiteral("data.bin")) == previous);
    }
    QCOMPARE(leftovers(), QStringList());
}

void TestArchiver::unchangedTreeLeavesTheArchiveUntouched_data()
{
    // Each row names one change made after a first recursive run, and whether the second run must
    // leave the archive file as it was.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("untouched");

    QTest::newRow("nothing") << "nothing" << true;
    // Adding does not remove entries of files that are gone, so removing b.txt alone leaves
    // nothing to write.
    QTest::newRow("a file removed (its entry stays either way)") << "remove" << true;
    // Same size and same time, only the letter case of the content differs; the archive must still
    // be written again.
    QTest::newRow("a file's content, same size and time") << "content" << false;
    QTest::newRow("a file's time") << "time" << false;
    QTest::newRow("a file's permissions") << "mode" << false;
    QTest::newRow("a new file") << "new file" << false;
    QTest::newRow("a new empty folder") << "new folder" << false;
    QTest::newRow("an empty folder's time") << "folder time" << false;
    QTest::newRow("a file put into an empty folder") << "fill folder" << false;
    // Only the stored data of b.txt is damaged; the source files are unchanged, yet a new archive
    // is expected.
    QTest::newRow("a stored copy damaged") << "damage" << false;
}

void TestArchiver::unchangedTreeLeavesTheArchiveUntouched()
{
    QFETCH(QString, change);
    QFETCH(bool, untouched);
    const qint64 earlier = 1500000000, later = 1600000000;
    writeFile(source() + "/a.txt", "alpha", earlier);
    // "bravo " is 6 bytes, so b.txt holds 6000 bytes, the content checked at the end of the test.
    writeFile(source() + "/b.txt", QByteArray("bravo ").repeated(1000), earlier);
    QVERIFY(QDir(source()).mkpath(QStringLiteral("sub")));
    writeFile(source() + "/sub/c.txt", "charlie", earlier);
    QVERIFY(QDir(source()).mkpath(QStringLiteral("empty")));
    // The empty folder gets a fixed time, so only the "folder time" row changes it.
    setTime(source() + "/empty", earlier);
    QCOMPARE(run(source(), true).exitStatus(), int(ArchiveResult::Success));
    // The empty folder has an entry of its own, "empty/", while sub appears only through its file.
    QCOMPARE(entryNames(archive()), (QStringList{"a.txt", "b.txt", "empty/", "sub/c.txt"}));

    if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(source() + "/b.txt"));
    } else if (change == QLatin1String("content")) {
        writeFile(source() + "/a.txt", "ALPHA", earlier);
    } else if (change == QLatin1String("time")) {
        setTime(source() + "/a.txt", later);
    } else if (change == QLatin1String("mode")) {
        // Leaves owner read and write only, a mode other than the one a.txt was stored with.
        QVERIFY(QFile::setPermissions(source() + "/a.txt", QFile::ReadOwner | QFile::WriteOwner));
    } else if (change == QLatin1String("new file")) {
        writeFile(source() + "/d.txt", "delta", earlier);
    } else if (change == QLatin1String("new folder")) {
        QVERIFY(QDir(source()).mkpath(QStringLiteral("empty2")));
    } else if (change == QLatin1String("folder time")) {
        setTime(source() + "/empty", later);
    } else if (change == QLatin1String("fill folder")) {
        writeFile(source() + "/empty/e.txt", "echo", earlier);
    } else if (change == QLatin1String("damage")) {
        // Damaged after the first run and before the stamp below, so the second run starts from
        // the damaged archive.
        damageEntry(archive(), "b.txt");
    }
    // Stamp and bytes are taken after the change, so only the second run can make them differ.
    const Stamp before = stampOf(archive());
    const QByteArray bytesBefore = readFile(archive());

    const ArchiveResult r = run(source(), true);
    QCOMPARE(r.exitStatus(), int(ArchiveResult::Success));
    QVERIFY(r.written);
    QCOMPARE(r.unchanged, untouched);
    QCOMPARE(r.summary().contains(QStringLiteral("left untouched")), untouched);
    if (untouched) {
        // Not written again at all: the same file, with its time, and the same bytes.
        QVERIFY(stampOf(archive()) == before);
        QVERIFY(readFile(archive()) == bytesBefore);
        // An archive left as it is still counts every selected file as stored.
        QCOMPARE(r.stored, r.selected);
    } else {
        // Any difference (a new inode from a rename, another time or size) shows the archive was
        // written again.
        QVERIFY(!(stampOf(archive()) == before));
    }
    verifyArchive(archive());
    // b.txt must read back whole in every row, the damaged row included.
    QCOMPARE(entryData(archive(), QStringLiteral("b.txt")), QByteArray("bravo ").repeated(1000));
    QCOMPARE(leftovers(), QStringList());
}

QTEST_GUILESS_MAIN(TestArchiver)
#include "TestArchiver.moc"
