// Takes the pictures of the main window and the item editor for the documentation: a catalogue of three
// items in a temporary folder, the main window in details view, and the editor over one of its rows.
// Usage: vostral-screenshots MAIN.png EDITOR.png (run by scripts/screenshots.sh under a virtual display).

#include "app/Main.h"
#include "catalogue/Catalogue.h"
#include "item/ItemData.h"
#include "item/frmItem.h"
#include "main/ItemListView.h"
#include "main/frmMain.h"
#include "settings/SettingsStore.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vostral-screenshots MAIN.png EDITOR.png\n");
        return 2;
    }
    setApplicationIdentity();
    initResources();
    // Pictures of a first start, whatever the settings of the one who takes them.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QStringLiteral("3"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainWidth"),
                                QStringLiteral("8000"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainHeight"),
                                QStringLiteral("5000"));

    Catalogue catalogue;
    catalogue.OpenCatalogue(home.filePath(QStringLiteral("Backup.db")));
    const qint64 letters =
        catalogue.AppendItem(QStringLiteral("Letters 1999"), QStringLiteral("/home/ann/Letters/"),
                             QStringLiteral("*.doc"), QString(), false);
    catalogue.StampItemById(letters, QStringLiteral("14/12/1999"), QStringLiteral("09:41:07"));
    const qint64 projects = catalogue.AppendItem(QStringLiteral("Projects"), QStringLiteral("/srv/projects/"),
                                                 QStringLiteral("-*.tmp"), QString(), true);
    catalogue.StampItemById(projects, QStringLiteral("02/01/2000"), QStringLiteral("18:05:33"));
    catalogue.AppendItem(QStringLiteral("Accounts"), QStringLiteral("/home/ann/Accounts/"),
                         QStringLiteral("*.xls"), QString(), true);

    frmMain window(catalogue);
    window.Form_Load();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.lvItems->selectRow(1);
    window.lvItems_Click();
    QTest::qWait(300);
    if (!window.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;

    const ItemListModel::Row& row = window.lvItems->model()->row(1);
    ItemData[0] = row.text;
    for (std::size_t i = 1; i <= 5; ++i)
        ItemData[i] = row.subItems[i - 1];
    ItemSubFolders = row.subItems[5] == QLatin1String("Yes");
    frmItem editor(&window);
    editor.setWindowTitle(QStringLiteral("Vostral v2.0 Edit Item"));
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    QTest::qWait(300);
    if (!editor.grab().save(QString::fromLocal8Bit(argv[2])))
        return 1;
    window.close();
    return 0;
}
