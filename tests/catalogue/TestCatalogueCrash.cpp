#include "../common/TestUtil.h"
#include "catalogue/Catalogue.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

/// A writer killed at random moments never leaves a damaged catalogue or loses a write it reported done.
class TestCatalogueCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLosesNothingReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Backup.mdb"));
        {
            Catalogue c;
            c.OpenCatalogue(path);
        }

        QMap<qint64, int> reported; // ID -> n
        int next = 0;
        auto* random = QRandomGenerator::global();
        for (int round = 0; round < 12; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(CATALOGUE_WRITER), {path, QString::number(next)});
            QVERIFY(writer.waitForStarted());
            QTest::qWait(static_cast<int>(random->bounded(40, 400)));
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));
            const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            for (const QByteArray& line : lines) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 3 && parts[0] == "done") {
                    reported.insert(parts[1].toLongLong(), parts[2].toInt());
                    next = std::max(next, parts[2].toInt() + 1);
                }
            }
            QCOMPARE(TestUtil::sqlite(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            next += 1000; // a pair that was under way when the kill came must not collide with the next round
        }
        QVERIFY2(reported.size() > 12, "the writer hardly wrote anything");

        Catalogue c;
        c.OpenCatalogue(path);
        for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
            const auto record = c.ReadItemById(it.key());
            QVERIFY2(record, qPrintable(QStringLiteral("reported item %1 is missing").arg(it.key())));
            QCOMPARE(*record->name, QStringLiteral("item %1").arg(it.value()));
            QCOMPARE(*record->date, QStringLiteral("date %1").arg(it.value()));
        }
    }
};

QTEST_GUILESS_MAIN(TestCatalogueCrash)
#include "TestCatalogueCrash.moc"
