// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSearch.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

/// The search for one file with normal attributes, as the System Information launcher uses it.
class TestFileSearch : public QObject
{
    Q_OBJECT

private slots:
    void findsOnlyOrdinaryFiles_data();
    void findsOnlyOrdinaryFiles();
};

// A file counts as ordinary only when it is neither hidden nor a folder. Read-only files still
// count, and a leading dot is what hides a file here.
void TestFileSearch::findsOnlyOrdinaryFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("ordinary file") << "MSINFO32.EXE" << true;
    QTest::newRow("read-only file") << "readonly.exe" << true;
    QTest::newRow("hidden file") << ".hidden.exe" << false;
    QTest::newRow("folder") << "folder.exe" << false;
    QTest::newRow("missing") << "missing.exe" << false;
    QTest::newRow("empty path") << "" << false;
}

void TestFileSearch::findsOnlyOrdinaryFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, found);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Opening a file for writing creates it empty; its content plays no part in the search.
    for (const char* file : {"MSINFO32.EXE", "readonly.exe", ".hidden.exe"}) {
        QFile f(dir.filePath(QLatin1String(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(dir.filePath("readonly.exe"), QFileDevice::ReadOwner);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.exe")));

    // An empty name gives an empty path, not the temporary folder's own path, which would be a
    // folder and fail for another reason.
    const QString path =
        name.isEmpty() ? QString() : Platform::join(QDir::toNativeSeparators(dir.path()), name);
    QCOMPARE(FileSearch::findNormalFile(path), found);
}

QTEST_GUILESS_MAIN(TestFileSearch)
#include "TestFileSearch.moc"
