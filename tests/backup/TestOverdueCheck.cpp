// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupStamp.h"
#include "backup/Overdue.h"
#include "backup/OverdueCheck.h"
#include "catalogue/Catalogue.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A fixed UTC noon serves as the clock for every check.
const QDateTime Noon(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);

/// The notifications the check showed, in order.
struct Desktop
{
    QList<OverdueCheck::Notice> shown;
    // Set to false to stand for a desktop with no notification service. The notifier then records
    // nothing and returns false.
    bool takes = true;

    // The lambda captures this, so the Desktop must outlive every notifier it hands out.
    OverdueCheck::Notifier notifier()
    {
        return [this](const QString& summary, const QString& body) {
            if (takes)
                shown.append({summary, body});
            return takes;
        };
    }
};

} // namespace

/// The daily check for overdue items, with the clock and the desktop given: one notification per
/// calendar day, naming the items, and none when nothing is overdue or the warning is off.
class TestOverdueCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Recreated for each test by init and released by cleanup.
    std::unique_ptr<Catalogue> m_catalogue;

    /// Adds an item whose archive was last written `daysAgo` days before noon (never for -1).
    qint64 addItem(const QString& name, int daysAgo)
    {
        const qint64 id = m_catalogue->AppendItem(name, QStringLiteral("/home/u/") + name + QLatin1Char('/'),
                                                  QStringLiteral("*.*"), QString(), true);
        if (daysAgo >= 0) {
            // Stamped a minute before noon, daysAgo days back. An item given the same number of
            // days as the limit is then one minute past it: with a limit of 1, one day and 60
            // seconds is overdue.
            const BackupStamp stamp = BackupStamp::of(Noon.addDays(-daysAgo).addSecs(-60));
            m_catalogue->StampItemById(id, stamp.dateText, stamp.timeText);
        }
        return id;
    }

    // The day of the last notification taken, or empty when none has been recorded.
    static QString noticeDay()
    {
        return SettingsStore::ReadSetting(QStringLiteral("Journal"), QStringLiteral("OverdueNoticeDay"),
                                          QString());
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
        QVERIFY2(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), "the test must run in its own temporary home");
    }

    void init()
    {
        m_catalogue = std::make_unique<Catalogue>();
        // Deleting the file first means each test starts with no items from an earlier one.
        QFile::remove(m_dir.filePath(QStringLiteral("vostral.db")));
        m_catalogue->OpenCatalogue(m_dir.filePath(QStringLiteral("vostral.db")));
        // Clearing the recorded day stops a notification from an earlier test from silencing this
        // one.
        SettingsStore::WriteSetting(QStringLiteral("Journal"), QStringLiteral("OverdueNoticeDay"), QString());
        // The limit is seven days unless a test sets its own.
        Overdue::setLimitDays(7);
    }

    void cleanup() { m_catalogue.reset(); }

    /// A second check on the same day is quiet; the next day reminds again.
    void oneNotificationPerDay()
    {
        addItem(QStringLiteral("Letters"), 9);
        // Tax, at one day old, is within the limit and left out of the notification.
        addItem(QStringLiteral("Tax"), 1);
        Desktop desktop;
        QVERIFY(OverdueCheck::run(*m_catalogue, Noon, desktop.notifier()));
        // A later check on the same day shows nothing and returns false.
        QVERIFY(!OverdueCheck::run(*m_catalogue, Noon.addSecs(6 * 3600), desktop.notifier()));
        QCOMPARE(desktop.shown.size(), 1);
        QCOMPARE(desktop.shown.at(0).summary, QStringLiteral("Letters has not been backed up for 9 days"));
        QCOMPARE(desktop.shown.at(0).body, QStringLiteral("Letters: No backup for 9 days"));
        // The recorded day is the local calendar date of the check, in ISO form.
        QCOMPARE(noticeDay(), Noon.toLocalTime().date().toString(Qt::ISODate));

        // The next day the item is reminded again, now at 10 days.
        QVERIFY(OverdueCheck::run(*m_catalogue, Noon.addDays(1), desktop.notifier()));
        QCOMPARE(desktop.shown.size(), 2);
        QCOMPARE(desktop.shown.at(1).summary, QStringLiteral("Letters has not been backed up for 10 days"));
    }

    /// Where no notification service took it, the day is not used up: a later check that day tries again.
    void aNotificationNotTakenIsTriedAgain()
    {
        addItem(QStringLiteral("Letters"), 9);
        Desktop desktop;
        desktop.takes = false;
        // A notification not taken returns false and records no day.
        QVERIFY(!OverdueCheck::run(*m_catalogue, Noon, desktop.notifier()));
        QCOMPARE(noticeDay(), QString());
        desktop.takes = true;
        // An hour later, with a service that takes it, the same notification goes out.
        QVERIFY(OverdueCheck::run(*m_catalogue, Noon.addSecs(3600), desktop.notifier()));
        QCOMPARE(desktop.shown.size(), 1);
    }

    // Rows where no notification is expected: nothing past the limit, no items at all, the warning
    // off (even for never-written or 400-day-old items), or a longer 30-day limit.
    void nothingToSay_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("ages"); // days since the last written backup; -1 never
        QTest::newRow("all recent") << 7 << QList<int>{0, 3, 6};
        QTest::newRow("no items") << 7 << QList<int>{};
        QTest::newRow("warning off") << 0 << QList<int>{-1, 400};
        QTest::newRow("within a longer limit") << 30 << QList<int>{9, 29};
    }

    void nothingToSay()
    {
        QFETCH(int, limit);
        QFETCH(QList<int>, ages);
        Overdue::setLimitDays(limit);
        for (qsizetype i = 0; i < ages.size(); ++i)
            addItem(QStringLiteral("Item %1").arg(i), ages.at(i));
        Desktop desktop;
        QVERIFY(!OverdueCheck::run(*m_catalogue, Noon, desktop.notifier()));
        QCOMPARE(desktop.shown.size(), 0);
        // With nothing shown, no day is recorded, so a later check that day can still notify.
        QCOMPARE(noticeDay(), QString());
    }

    // With one item overdue, the summary names it; with more, it counts them. The body has one
    // line per overdue item, in the order they were added, and recent items are left out.
    void texts_data()
    {
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("one, a day past a limit of one")
            << QList<int>{1} << "Item 0 has not been backed up for 1 day"
            << "Item 0: No backup for 1 day";
        QTest::newRow("one, never") << QList<int>{-1} << "Item 0 has never been backed up"
                                    << "Item 0: Never backed up";
        QTest::newRow("several, the recent left out")
            << QList<int>{9, 0, -1} << "2 items have not been backed up for a while"
            << "Item 0: No backup for 9 days\nItem 2: Never backed up";
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten << QStringLiteral("Item %1: No backup for %2 days").arg(i).arg(i + 2);
        // Ages 2 to 13 make all twelve items overdue. The body lists the first ten, Item i at i+2
        // days, and then "and 2 more".
        QTest::newRow("twelve: ten lines, then how many more")
            << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}
            << "12 items have not been backed up for a while" << ten.join('\n') + "\nand 2 more";
    }

    void texts()
    {
        QFETCH(QList<int>, ages);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        // With a limit of 1, an item stamped one day back is a minute past the limit.
        Overdue::setLimitDays(1);
        for (qsizetype i = 0; i < ages.size(); ++i)
            addItem(QStringLiteral("Item %1").arg(i), ages.at(i));
        Desktop desktop;
        QVERIFY(OverdueCheck::run(*m_catalogue, Noon, desktop.notifier()));
        QCOMPARE(desktop.shown.size(), 1);
        QCOMPARE(desktop.shown.at(0).summary, summary);
        QCOMPARE(desktop.shown.at(0).body, body);
    }

    /// A line break typed into a name never splits the notification's lines.
    void aNameStaysOnItsLine()
    {
        // The line break in the name is expected to become a space, so splitting the body on line
        // breaks yields exactly two lines.
        addItem(QStringLiteral("Let\nters"), 9);
        addItem(QStringLiteral("Tax"), -1);
        Desktop desktop;
        QVERIFY(OverdueCheck::run(*m_catalogue, Noon, desktop.notifier()));
        QCOMPARE(desktop.shown.at(0).body.split('\n'),
                 (QStringList{"Let ters: No backup for 9 days", "Tax: Never backed up"}));
    }
};

QTEST_GUILESS_MAIN(TestOverdueCheck)
#include "TestOverdueCheck.moc"
