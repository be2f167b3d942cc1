// SPDX-License-Identifier: GPL-3.0-or-later
#include "../browser/ScriptedPageDisplay.h"
#include "../common/AccessibilityCheck.h"
#include "MainWindowFixture.h"
#include "browser/frmBrowser.h"
#include "main/ItemListView.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

using MainWindowFixture::Environment;

namespace {

/// Every command of the window's menus, in menu order, sub-menus included.
QList<QAction*> menuCommands(QWidget* menuOwner)
{
    QList<QAction*> found;
    std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            if (action->menu())
                collect(action->menu()->actions());
            else if (!action->isSeparator())
                found << action;
        }
    };
    collect(menuOwner->actions());
    return found;
}

/// A window shown now that was not among `before`: the modal one first.
QWidget* newWindow(const QSet<QWidget*>& before)
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && !before.contains(modal))
        return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w))
            return w;
    return nullptr;
}

void closeWindow(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

/// Triggers a command and checks the window it opens, modal or not, then closes that window. Returns the
/// window's problems, or says that no window came.
QStringList checkWindowOf(QAction* command)
{
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.insert(w);
    QStringList found;
    bool seen = false;
    // A modal window runs its own event loop inside trigger(): it is checked from there.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = newWindow(before);
        if (!window)
            return;
        poll.stop();
        seen = true;
        found << AccessibilityCheck::problems(window);
        closeWindow(window);
    });
    poll.start();
    command->trigger();
    poll.stop();
    if (!seen) {
        if (QWidget* window = newWindow(before)) {
            seen = true;
            found << AccessibilityCheck::problems(window);
            closeWindow(window);
        }
    }
    if (!seen)
        found << QStringLiteral("no window opened");
    for (QString& problem : found)
        problem.prepend(command->text() + QStringLiteral(": "));
    return found;
}

} // namespace

/// Every window as a screen reader and a keyboard user meet it: the main window in each view, every window
/// its menus open, and the browser window.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowNamesAndReachesItsControls_data();
    void everyWindowNamesAndReachesItsControls();
    void browserNamesAndReachesItsControls();
};

void TestAccessibility::initTestCase()
{
    QVERIFY2(MainWindowFixture::prepareApplication(), "needs a temporary home and the sqlite3 command");
}

void TestAccessibility::everyWindowNamesAndReachesItsControls_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("large icons") << 0;
    QTest::newRow("details") << 3;
}

void TestAccessibility::everyWindowNamesAndReachesItsControls()
{
    QFETCH(int, mode);
    Environment env;
    // In a group, so that a command over groups has one to offer.
    env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"), QStringLiteral("*.doc"), false,
                QStringLiteral("Papers"));
    env.addItem(QStringLiteral("Tax 1999"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"),
                                QString::number(mode));
    auto w = env.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // A selected row enables the commands that need one, so they are checked too.
    w->lvItems->selectRow(0);
    QStringList found = AccessibilityCheck::problems(w.get());
    // A command whose text ends in "..." opens a window, by the desktop's convention.
    int windows = 0;
    for (QAction* command : menuCommands(w->menuBar())) {
        // A cancelled Add leaves no row selected.
        w->lvItems->selectRow(0);
        if (!command->isEnabled() || !command->text().endsWith(QLatin1String("...")))
            continue;
        found << checkWindowOf(command);
        ++windows;
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    // The item editor (Add, Edit), Options and About at least.
    QVERIFY(windows >= 4);
    QCOMPARE(env.sqlite(QStringLiteral("SELECT GROUP_CONCAT(APPLIC) FROM Backups")),
             QStringLiteral("Letters,Tax 1999"));
    QVERIFY(env.endStatuses.isEmpty());
}

void TestAccessibility::browserNamesAndReachesItsControls()
{
    auto* display = new ScriptedPageDisplay;
    frmBrowser browser(display);
    browser.StartingAddress = QStringLiteral("home:");
    browser.Form_Load();
    display->finishLoad();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    const QStringList found = AccessibilityCheck::problems(&browser);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestAccessibility)
#include "TestAccessibility.moc"
