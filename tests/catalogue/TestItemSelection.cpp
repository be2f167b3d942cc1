// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"
#include "catalogue/ItemSelection.h"
#include "platform/VostralError.h"

#include <QTemporaryDir>
#include <QTest>

/// Items named on the command line: by key or name, by group, or all; unknown and ambiguous names.
class TestItemSelection : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared by every test function and opened once in initTestCase; the expected keys below rely
    // on its ten items being added in that order.
    Catalogue m_catalogue;

    // Reduces rows to their keys, so a comparison shows both the order and any duplicates.
    static QStringList keys(const QList<ItemRowView>& rows)
    {
        QStringList out;
        for (const ItemRowView& row : rows)
            out << row.key;
        return out;
    }

private slots:
    void initTestCase()
    {
        // The catalogue file lives in the temporary folder, which is removed along with the test
        // object.
        m_catalogue.OpenCatalogue(m_dir.filePath(QStringLiteral("Backup.mdb")));
        // Every item gets the same folder and pattern, so only its name and group tell the items
        // apart.
        const auto add = [this](const char* name, const std::optional<QString>& group) {
            m_catalogue.AppendItem(QString::fromUtf8(name), QStringLiteral("/data/"), QStringLiteral("*.*"),
                                   group, false);
        };
        // The tests expect the keys I1 to I10 to follow the order in which the items are appended.
        add("Letters", QStringLiteral("Office"));  // I1
        add("Photos", QStringLiteral("Home"));     // I2
        add("Accounts", QStringLiteral("Office")); // I3
        add("Web site", std::nullopt);             // I4
        add("Web site", QStringLiteral("office")); // I5: same name as I4; group differs in case
        add("I2", QStringLiteral("Home"));         // I6: a name that is another item's key
        add("Music", QStringLiteral(" "));         // I7: a blank group is no group
        add("letters", QStringLiteral("Archive")); // I8: differs from I1 in case only
        add("Tax 1999", QStringLiteral("Tax"));    // I9
        add("Tax", QStringLiteral("TAX"));         // I10
    }

    void groupsAreListedOnceWithoutBlanks()
    {
        // The ungrouped I4 and the blank group of I7 are left out, and Office and office are
        // listed once each; the expected order is case-blind, with case-only twins ordered by
        // their exact text.
        QCOMPARE(ItemSelection::groups(m_catalogue),
                 (QStringList{"Archive", "Home", "Office", "office", "TAX", "Tax"}));
    }

    // Each row gives the names on the command line, the groups, and the keys expected in order.
    void selects_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char* name, const QStringList& items, const QStringList& groups,
                            const QStringList& expected) {
            QTest::newRow(name) << items << groups << expected;
        };
        row("by name", {"Photos"}, {}, {"I2"});
        row("by key", {"I3"}, {}, {"I3"});
        // "letters" is exactly the name of I8, so the case-blind match with I1 never counts.
        row("exact name before case-blind", {"letters"}, {}, {"I8"});
        row("case-blind when nothing matches exactly", {"PHOTOS"}, {}, {"I2"});
        row("name with a blank", {"Tax 1999"}, {}, {"I9"});
        row("in the order named", {"I3", "Letters"}, {}, {"I3", "I1"});
        // "Accounts" is the name of I3 and "I3" is its key, so both resolve to the same row.
        row("an item named twice counts once", {"Accounts", "I3"}, {}, {"I3"});
        row("group in catalogue order", {}, {"Office"}, {"I1", "I3"});
        row("group exactly, not its other cases", {}, {"office"}, {"I5"});
        row("group case-blind when nothing matches exactly", {}, {"ARCHIVE"}, {"I8"});
        // The items come first (I3), then Office adds I1 (I3 is already taken), then Home adds I2
        // and I6.
        row("items, then groups, each once", {"Accounts"}, {"Office", "Home"}, {"I3", "I1", "I2", "I6"});
    }

    void selects()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, expected);
        QCOMPARE(keys(ItemSelection::select(m_catalogue, items, groups)), expected);
    }

    void allIsEveryItemInOrder()
    {
        QCOMPARE(keys(ItemSelection::all(m_catalogue)),
                 (QStringList{"I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8", "I9", "I10"}));
    }

    // Each row must throw with the exact message given; no selection may come back.
    void refuses_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QString>("message");
        const auto row = [](const char* name, const QStringList& items, const QStringList& groups,
                            const char* message) {
            QTest::newRow(name) << items << groups << QString::fromUtf8(message);
        };
        row("unknown name", {"Letterz"}, {},
            "No item is called \"Letterz\". \"vostral --list\" shows the items.");
        // "I99" is tried as a key and then as a name, and the message mentions both failures.
        row("unknown key", {"I99"}, {},
            "No item has the key I99, and no item is called \"I99\". \"vostral --list\" shows the items.");
        row("same name twice", {"Web site"}, {},
            "\"Web site\" names 2 items: I4, I5. Name one of them by its key.");
        // "I2" is the key of I2 and also the name of I6, so it is ambiguous even though one match
        // is a key.
        row("a key that is also a name", {"I2"}, {},
            "\"I2\" names 2 items: I2, I6. Name one of them by its key.");
        // No item is called exactly "LETTERS", and the case-blind search finds two.
        row("case-blind, two items", {"LETTERS"}, {},
            "\"LETTERS\" names 2 items: I1, I8. Name one of them by its key.");
        row("unknown group", {}, {"Ofice"},
            "No item is in a group called \"Ofice\". The groups are: Archive, Home, Office, office, TAX, "
            "Tax.");
        // A blank group counts as no group, so " " matches nothing even though I7 was given it.
        row("blank group", {}, {" "},
            "No item is in a group called \" \". The groups are: Archive, Home, Office, office, TAX, Tax.");
        row("case-blind, two groups", {}, {"tax"},
            "No group is called \"tax\", and 2 groups differ from it only in letter case: TAX, Tax. Name one "
            "of them exactly.");
        // A single unknown name refuses the whole selection, even though the other names are
        // known.
        row("one unknown among known ones", {"Photos", "Nothing"}, {"Office"},
            "No item is called \"Nothing\". \"vostral --list\" shows the items.");
    }

    void refuses()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, groups);
        QFETCH(QString, message);
        try {
            const auto rows = ItemSelection::select(m_catalogue, items, groups);
            // Reaching this line means select returned; the failure message shows what it picked.
            QFAIL(qPrintable(QStringLiteral("selected %1").arg(keys(rows).join(' '))));
        } catch (const VostralError& error) {
            // Every refusal, whether for items or groups, carries the same error number.
            QCOMPARE(error.number(), ErrorNumber::UnknownItem);
            QCOMPARE(error.description(), message);
        }
    }

    void noGroupsAtAll()
    {
        // A separate catalogue in the same temporary folder, whose only item has no group.
        Catalogue empty;
        empty.OpenCatalogue(m_dir.filePath(QStringLiteral("Empty.mdb")));
        empty.AppendItem(QStringLiteral("Letters"), QStringLiteral("/data/"), QStringLiteral("*.*"),
                         std::nullopt, false);
        QVERIFY(ItemSelection::groups(empty).isEmpty());
        try {
            ItemSelection::group(empty, QStringLiteral("Office"));
            QFAIL("selected");
        } catch (const VostralError& error) {
            // When no item has a group, the message says so instead of listing the groups.
            QCOMPARE(error.description(),
                     QStringLiteral("No item is in a group called \"Office\": no item has a group."));
        }
    }
};

// Runs the tests without a GUI application, since none of them shows a window.
QTEST_GUILESS_MAIN(TestItemSelection)
#include "TestItemSelection.moc"
