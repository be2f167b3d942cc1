// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/DarkPalette.h"
#include "MainWindowFixture.h"
#include "about/frmAbout.h"
#include "main/ItemListView.h"
#include "options/frmOptions.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

using MainWindowFixture::Environment;

namespace {

// Tests the main window through MainWindowFixture. Each test slot builds a fresh Environment,
// seeds settings under the Settings section and catalogue rows, opens a window, and then drives it
// through toolbar buttons, menu actions, mouse clicks and resizes. It then checks the list, the
// bars, the status panels and the stored settings. Geometry is compared in twips with a one-pixel
// tolerance through VERIFY_TWIPS, which relies on the 96 pixels per inch that initTestCase
// asserts. View modes 0 to 3 match toolbar buttons 6 to 9 and the four mnuListViewMode actions,
// and verifyViewMode checks that all three agree.
const QString Settings = QStringLiteral("Settings");

// Returns the literal "<absent>" when the key was never written, so a test can tell a missing key
// from an empty value and assert that loading wrote nothing.
QString setting(const QString& key)
{
    return SettingsStore::ReadSetting(Settings, key, QStringLiteral("<absent>"));
}

// Tests call this before openWindow, so the load reads the value as stored here.
void store(const QString& key, const QString& value)
{
    SettingsStore::WriteSetting(Settings, key, value);
}

/// The view buttons (6 to 9) that are pressed, by index.
QList<int> pressedViewButtons(const frmMain& w)
{
    // Button i being pressed stands for view mode i - 6; verifyViewMode expects exactly one entry.
    QList<int> pressed;
    for (int i = 6; i <= 9; ++i)
        if (w.toolButton(i)->isChecked())
            pressed << i;
    return pressed;
}

QList<int> markedModeItems(const frmMain& w)
{
    // Menu items are indexed by the mode itself, 0 to 3, unlike the buttons, which are offset by
    // 6.
    QList<int> marked;
    for (int i = 0; i < 4; ++i)
        if (w.mnuListViewMode[static_cast<std::size_t>(i)]->isChecked())
            marked << i;
    return marked;
}

/// Checks that the list, the menu and the toolbar all show view mode `mode`.
void verifyViewMode(const frmMain& w, int mode)
{
    // The single-element lists below also rule out two menu items or two buttons being marked at
    // once.
    QCOMPARE(w.lvItems->viewMode(), mode);
    QCOMPARE(markedModeItems(w), QList<int>{mode});
    QCOMPARE(pressedViewButtons(w), QList<int>{mode + 6});
    QListView* list = w.lvItems->listView();
    // Mode 3 makes the tree view the visible widget, so the QListView settings below are not
    // checked for it.
    if (mode == 3) {
        QCOMPARE(w.lvItems->currentView(), static_cast<QWidget*>(w.lvItems->detailsView()));
        QVERIFY(w.lvItems->detailsView()->isVisible());
        QVERIFY(!w.lvItems->detailsView()->isHeaderHidden());
        return;
    }
    QCOMPARE(w.lvItems->currentView(), static_cast<QWidget*>(list));
    QVERIFY(list->isVisible());
    // Modes 0 to 2 share one QListView. Mode 0 is icon mode with 32-pixel icons. Modes 1 and 2 are
    // list mode with 16-pixel icons and differ only in flow: left to right for 1, top to bottom
    // for 2.
    switch (mode) {
    case 0:
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->iconSize(), QSize(32, 32));
        break;
    case 1:
        QCOMPARE(list->viewMode(), QListView::ListMode);
        QCOMPARE(list->iconSize(), QSize(16, 16));
        QCOMPARE(list->flow(), QListView::LeftToRight);
        break;
    case 2:
        QCOMPARE(list->viewMode(), QListView::ListMode);
        QCOMPARE(list->iconSize(), QSize(16, 16));
        QCOMPARE(list->flow(), QListView::TopToBottom);
        break;
    }
}

/// Twips compared with a tolerance of one pixel.
bool near(double actual, double expected)
{
    // At the 96 pixels per inch checked in initTestCase, 15 twips is one pixel, and the extra 0.01
    // absorbs floating-point rounding. So 1015 passes against 1000 but 1016 does not.
    return std::abs(actual - expected) <= 15.0 + 0.01;
}

QString describe(const QRectF& r)
{
    // Formats the rect as "left,top widthxheight" for failure messages.
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRectF twips(const QRect& pixels)
{
    // Converts each coordinate on its own axis, since Twips has separate X and Y conversions.
    return QRectF(Twips::fromPixelsX(pixels.x()), Twips::fromPixelsY(pixels.y()),
                  Twips::fromPixelsX(pixels.width()), Twips::fromPixelsY(pixels.height()));
}

// A macro rather than a function, so QVERIFY2 reports the calling line and returns from the
// calling test on failure. The do-while makes it act as one statement, and the actual rect is
// evaluated once.
#define VERIFY_TWIPS(actual, L, T, W, H)                                                                     \
    do {                                                                                                     \
        const QRectF a_ = (actual);                                                                          \
        QVERIFY2(near(a_.x(), L) && near(a_.y(), T) && near(a_.width(), W) && near(a_.height(), H),          \
                 qPrintable(describe(a_) +                                                                   \
                            QStringLiteral(" instead of %1,%2 %3x%4").arg(L).arg(T).arg(W).arg(H)));         \
    } while (false)

} // namespace

/// The main window on its own: load, geometry, view modes, resize rule, list clicks, close and the bars.
class TestfrmMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void firstStartShowsTheDefaults();
    // Each _data slot supplies rows that the slot of the same name reads with QFETCH.
    void storedViewModeIsRestored_data();
    void storedViewModeIsRestored();
    void detailsViewShowsItsColumns();
    void emptyCatalogueGivesEmptyList();
    void emptyListSaysHowToBegin_data();
    void emptyListSaysHowToBegin();
    void backupIconReadsOnLightAndDark_data();
    void backupIconReadsOnLightAndDark();
    void storedGeometryIsRestored_data();
    void storedGeometryIsRestored();
    void positionOffEveryScreenIsBroughtBack_data();
    void positionOffEveryScreenIsBroughtBack();
    void viewButtonsAndMenuItemsSwitchModes();
    void choosingTheActiveModeChangesNothing();
    void listFillsTheWindowBetweenTheBars();
    void tinyWindowKeepsEveryPart();
    void clickOnEmptyListAreaLeavesTheCommandsToTheSelection_data();
    void clickOnEmptyListAreaLeavesTheCommandsToTheSelection();
    void closeWritesGeometryAndViewMode();
    void sizeNoScreenShowsIsNotSavedBack();
    void closeWhileMinimizedKeepsGeometry();
    void hiddenBarsAreShownAgainAtNextLoad();
    void optionsAndAboutFromTheMenu();
};

void TestfrmMain::initTestCase()
{
    // The fixture must be prepared before any Environment is created; without it no test can open
    // a window.
    QVERIFY2(MainWindowFixture::prepareApplication(), "needs a temporary home and the sqlite3 command");
    // Every twip figure in this file assumes 96 pixels per inch, so the run stops here under any
    // other DPI.
    QCOMPARE(Twips::pixelsPerInchX(), 96.0);
}

void TestfrmMain::firstStartShowsTheDefaults()
{
    // No settings are seeded, so everything shown comes from the window's defaults.
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    auto w = env.openWindow();

    QCOMPARE(w->windowTitle(), QStringLiteral("Vostral v2.0.1"));
    // The default outer geometry is 1000,1000 with 6500 by 6500 twips, about 433 pixels square at
    // 96 per inch.
    VERIFY_TWIPS(w->outerTwips(), 1000, 1000, 6500, 6500);
    verifyViewMode(*w, 0);
    // Buttons 1, 3 and 4 act on the selected item and start disabled because nothing is selected;
    // button 2 and the view buttons need no selection.
    for (int i : {1, 3, 4})
        QVERIFY2(!w->toolButton(i)->isEnabled(), qPrintable(QString::number(i)));
    for (int i : {2, 6, 7, 8, 9})
        QVERIFY2(w->toolButton(i)->isEnabled(), qPrintable(QString::number(i)));
    // Index 5 is the separator between the item buttons and the view buttons.
    QVERIFY(w->toolButton(5)->isSeparator());
    QCOMPARE(w->toolButton(2)->objectName(), QStringLiteral("Add Item"));
    QCOMPARE(w->toolButton(9)->toolTip(), QStringLiteral("Details View"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QVERIFY(!w->panelText(2).isEmpty());
    QVERIFY(!w->panelText(3).isEmpty());
    QVERIFY(w->tbToolBar->isVisible() && w->sbStatusBar->isVisible());
    QVERIFY(w->mnuViewToolbar->isChecked() && w->mnuViewStatusBar->isChecked());
    QCOMPARE(w->lvItems->model()->rowCount(), 1);
    QCOMPARE(w->lvItems->selectedRow(), -1);
    // Loading stores nothing; only the close does.
    QCOMPARE(setting(QStringLiteral("MainLeft")), QStringLiteral("<absent>"));
    QCOMPARE(setting(QStringLiteral("ViewMode")), QStringLiteral("<absent>"));
    QVERIFY(env.endStatuses.isEmpty());
}

void TestfrmMain::storedViewModeIsRestored_data()
{
    // The rows show how a stored text becomes a mode. The text is rounded half to even, and a
    // leading number counts despite trailing text or leading blanks. Anything outside 0 to 3, or
    // not a number, gives mode 0. For example, 2.5 rounds to 2, while 3.5 rounds to 4, which is
    // out of range and gives 0.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("mode");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("outside the range") << "7" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("half goes to even 2") << "2.5" << 2;
    QTest::newRow("half goes to even 4, outside") << "3.5" << 0;
    QTest::newRow("1.5 to 2") << "1.5" << 2;
    QTest::newRow("leading number") << "1abc" << 1;
    QTest::newRow("leading blanks") << "  3" << 3;
}

void TestfrmMain::storedViewModeIsRestored()
{
    QFETCH(QString, stored);
    QFETCH(int, mode);
    Environment env;
    store(QStringLiteral("ViewMode"), stored);
    auto w = env.openWindow();
    verifyViewMode(*w, mode);
    QVERIFY(env.endStatuses.isEmpty());
}

void TestfrmMain::detailsViewShowsItsColumns()
{
    Environment env;
    // The true argument appears as Yes in the last sub-item, and the final argument as the group.
    env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Data/Letters/"), QStringLiteral("*.doc"),
                true, QStringLiteral("Office"));
    // With the remaining arguments left out, this item's SubFolders cell reads No.
    env.addItem(QStringLiteral("Tax 1999"), QStringLiteral("/home/u/Tax/"), QStringLiteral("-*.tmp"));
    // A record whose path and time hold no value.
    QCOMPARE(env.sqlite(QStringLiteral("INSERT INTO Backups (APPLIC, PATH, MASK, DATE, SUBS) "
                                       "VALUES ('Photos', NULL, '*.jpg', '14/12/1999', 1)")),
             QString());
    store(QStringLiteral("ViewMode"), QStringLiteral("3"));
    auto w = env.openWindow();
    verifyViewMode(*w, 3);

    QTreeView* details = w->lvItems->detailsView();
    QHeaderView* header = details->header();
    const QStringList expected = {QStringLiteral("Item"),        QStringLiteral("Path"),
                                  QStringLiteral("Mask"),        QStringLiteral("Group"),
                                  QStringLiteral("Backup Date"), QStringLiteral("Time"),
                                  QStringLiteral("SubFolders"),  QStringLiteral("Result")};
    // Eight columns: the item's own text, the six sub-items, and Result.
    QCOMPARE(header->count(), 8);
    for (int c = 0; c < 8; ++c)
        QCOMPARE(details->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), expected.at(c));
    // Every column, the group's too, shows its header and its texts whole.
    QVERIFY(!details->isColumnHidden(3));
    for (int c = 0; c < 8; ++c) {
        // Each section must be strictly wider than its widest header or cell text, measured in the
        // header's and the view's own fonts, so no text is cut.
        int widest = header->fontMetrics().horizontalAdvance(expected.at(c));
        for (int r = 0; r < details->model()->rowCount(); ++r)
            widest = std::max(widest, details->fontMetrics().horizontalAdvance(
                                          details->model()->index(r, c).data().toString()));
        QVERIFY2(header->sectionSize(c) > widest, qPrintable(expected.at(c)));
    }

    ItemListModel* model = w->lvItems->model();
    QCOMPARE(model->rowCount(), 3);
    const QString id1 = env.sqlite(QStringLiteral("SELECT ID FROM Backups WHERE APPLIC='Letters'"));
    // A row's key is "I" followed by the record's database ID.
    QCOMPARE(model->row(0).key, QStringLiteral("I") + id1);
    // A value the record lacks, such as this item's date and time, shows as a single space in its
    // sub-item.
    const std::array<QString, 6> first = {QStringLiteral("/home/u/Data/Letters/"),
                                          QStringLiteral("*.doc"),
                                          QStringLiteral("Office"),
                                          QStringLiteral(" "),
                                          QStringLiteral(" "),
                                          QStringLiteral("Yes")};
    QCOMPARE(model->row(0).subItems, first);
    QCOMPARE(model->row(1).text, QStringLiteral("Tax 1999"));
    QCOMPARE(model->row(1).subItems[5], QStringLiteral("No"));
    QCOMPARE(model->row(2).text, QStringLiteral("Photos"));
    // A NULL path also becomes a single space.
    QCOMPARE(model->row(2).subItems[0], QStringLiteral(" "));
    QCOMPARE(model->row(2).subItems[3], QStringLiteral("14/12/1999"));
    QCOMPARE(model->row(2).subItems[4], QStringLiteral(" "));
    // The columns show the sub-items in their order.
    QCOMPARE(model->index(2, 1).data().toString(), QStringLiteral(" "));
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("*.doc"));
    QCOMPARE(model->index(2, 4).data().toString(), QStringLiteral("14/12/1999"));
    QCOMPARE(model->index(0, 6).data().toString(), QStringLiteral("Yes"));
}

void TestfrmMain::emptyCatalogueGivesEmptyList()
{
    Environment env;
    auto w = env.openWindow();
    // With no rows, the status still reads Ready.
    QCOMPARE(w->lvItems->model()->rowCount(), 0);
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}

void TestfrmMain::emptyListSaysHowToBegin_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("large icons") << 0;
    QTest::newRow("details") << 3;
}

void TestfrmMain::emptyListSaysHowToBegin()
{
    QFETCH(int, mode);
    Environment env;
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"),
                                QString::number(mode));
    auto w = env.openWindow();
    // Returns the first visible QLabel among the current view's children, or null once the hint is
    // hidden, which the end of this test relies on.
    auto hint = [&]() -> QLabel* {
        for (QLabel* label : w->lvItems->currentView()->findChildren<QLabel*>())
            if (label->isVisible())
                return label;
        return nullptr;
    };
    QVERIFY(w->lvItems->showsEmptyHint());
    QVERIFY(hint());
    QCOMPARE(hint()->text(), QStringLiteral("No backup items yet. Add one with Item > Add Item (Insert)."));
    // Inside the list, readable, and the pointer passes through it to the list.
    QVERIFY(w->lvItems->currentView()->rect().contains(
        hint()->mapTo(w->lvItems->currentView(), hint()->rect().center())));
    QVERIFY(hint()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Requires a contrast ratio of at least 4.5 between the hint's text colour and the Base colour
    // painted behind it.
    QVERIFY(DarkPalette::contrast(hint()->palette().color(hint()->foregroundRole()),
                                  hint()->palette().color(QPalette::Base)) >= 4.5);

    // The first item takes its place.
    MainWindowFixture::onEditor(MainWindowFixture::fillAndOk(QStringLiteral("Letters"), QStringLiteral("/"),
                                                             QStringLiteral("*.*"), false));
    w->toolButton(2)->trigger();
    QCOMPARE(w->lvItems->model()->rowCount(), 1);
    QVERIFY(!w->lvItems->showsEmptyHint());
    QVERIFY(!hint());
}

void TestfrmMain::backupIconReadsOnLightAndDark_data()
{
    QTest::addColumn<QColor>("toolbar");
    QTest::newRow("light") << QColor(0xef, 0xef, 0xef);
    QTest::newRow("dark") << DarkPalette::make().color(QPalette::Window);
}

void TestfrmMain::backupIconReadsOnLightAndDark()
{
    QFETCH(QColor, toolbar);
    // Most of what the icon draws stands out from the toolbar: its shape reads on either scheme.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QIcon(QStringLiteral(":/icons/backup.svg")).paint(&painter, image.rect());
    }
    int drawn = 0;
    int standsOut = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only fully opaque pixels are counted; antialiased edges are skipped.
            if (pixel.alpha() < 255)
                continue;
            ++drawn;
            // A pixel stands out when its contrast ratio with the toolbar colour is at least 3.
            standsOut += DarkPalette::contrast(pixel, toolbar) >= 3;
        }
    QVERIFY(drawn > 0);
    // This is the integer form of standsOut / drawn >= 0.6: of 500 drawn pixels, at least 300 must
    // stand out.
    QVERIFY2(standsOut * 10 >= drawn * 6, qPrintable(QStringLiteral("%1 of %2").arg(standsOut).arg(drawn)));
}

void TestfrmMain::storedGeometryIsRestored_data()
{
    QTest::addColumn<QStringList>("stored"); // left, top, width, height; "-" leaves the key absent
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("stored numbers") << QStringList{"1500", "1200", "8000", "6000"}
                                    << QRectF(1500, 1200, 8000, 6000);
    // Fractional texts end up within a pixel of the whole number, so 8000.6 compares equal to
    // 8000.
    QTest::newRow("single-precision texts")
        << QStringList{"1500.4", "1200", "8000.6", "6000"} << QRectF(1500, 1200, 8000, 6000);
    // A field that does not parse falls back to its own default, 1000 for left and top and 6500
    // for width and height, while the other fields keep their stored values.
    QTest::newRow("not numbers") << QStringList{"abc", "", "12x", "six"} << QRectF(1000, 1000, 6500, 6500);
    QTest::newRow("one bad, others kept")
        << QStringList{"1500", "1200", "wide", "6000"} << QRectF(1500, 1200, 6500, 6000);
    QTest::newRow("partly absent") << QStringList{"-", "2000", "-", "5000"} << QRectF(1000, 2000, 6500, 5000);
    QTest::newRow("beyond any screen")
        << QStringList{"1500", "1200", "1e30", "-3e9"} << QRectF(1500, 1200, 6500, 6500);
    // Sizes no screen can show fall back to the defaults, each on its own.
    QTest::newRow("negative size") << QStringList{"1500", "1200", "-5000", "-5000"}
                                   << QRectF(1500, 1200, 6500, 6500);
    QTest::newRow("no size") << QStringList{"1500", "1200", "0", "6000"} << QRectF(1500, 1200, 6500, 6000);
    // 15 twips is one pixel high, too small to show, so only the height falls back.
    QTest::newRow("a pixel") << QStringList{"1500", "1200", "8000", "15"} << QRectF(1500, 1200, 8000, 6500);
    QTest::newRow("absurdly large") << QStringList{"1500", "1200", "9999999", "9999999"}
                                    << QRectF(1500, 1200, 6500, 6500);
    // The virtual geometry spans all screens; a size 40 pixels past its width or height is too
    // large for any of them.
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    QTest::newRow("wider than the screens")
        << QStringList{"0", "0", QString::number(Twips::fromPixelsX(desktop.width() + 40)), "6000"}
        << QRectF(0, 0, 6500, 6000);
    QTest::newRow("higher than the screens")
        << QStringList{"0", "0", "8000", QString::number(Twips::fromPixelsY(desktop.height() + 40))}
        << QRectF(0, 0, 8000, 6500);
}

void TestfrmMain::storedGeometryIsRestored()
{
    QFETCH(QStringList, stored);
    QFETCH(QRectF, expected);
    Environment env;
    const QStringList keys = {QStringLiteral("MainLeft"), QStringLiteral("MainTop"),
                              QStringLiteral("MainWidth"), QStringLiteral("MainHeight")};
    // A "-" entry writes nothing, so that key reads back as absent.
    for (int i = 0; i < 4; ++i)
        if (stored.at(i) != QLatin1String("-"))
            store(keys.at(i), stored.at(i));
    auto w = env.openWindow();
    VERIFY_TWIPS(w->outerTwips(), expected.x(), expected.y(), expected.width(), expected.height());
    QVERIFY(env.endStatuses.isEmpty());
}

void TestfrmMain::positionOffEveryScreenIsBroughtBack_data()
{
    // Each row places the stored top-left far off any screen; -200000 twips is over 13000 pixels
    // to the left at 96 per inch.
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    QTest::newRow("far left and up") << "-200000"
                                     << "-200000";
    QTest::newRow("far right") << "900000"
                               << "1000";
    QTest::newRow("far down") << "1000"
                              << "900000";
}

void TestfrmMain::positionOffEveryScreenIsBroughtBack()
{
    QFETCH(QString, left);
    QFETCH(QString, top);
    Environment env;
    store(QStringLiteral("MainLeft"), left);
    store(QStringLiteral("MainTop"), top);
    auto w = env.openWindow();
    // The frame's top-left corner must land inside the primary screen's available area, which
    // leaves out space the desktop reserves.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect outer = w->frameGeometry();
    QVERIFY2(screen.contains(outer.topLeft()), qPrintable(describe(twips(outer))));
    // The size is kept.
    VERIFY_TWIPS(w->outerTwips(), Twips::fromPixelsX(outer.x()), Twips::fromPixelsY(outer.y()), 6500, 6500);
}

void TestfrmMain::viewButtonsAndMenuItemsSwitchModes()
{
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    auto w = env.openWindow();
    verifyViewMode(*w, 0);

    // The order 2, 1, 3, 0 alternates buttons and menu items, so each path is seen to update the
    // list, the menu and the toolbar together.
    w->toolButton(8)->trigger();
    verifyViewMode(*w, 2);
    w->mnuListViewMode[1]->trigger();
    verifyViewMode(*w, 1);
    w->toolButton(9)->trigger();
    verifyViewMode(*w, 3);
    w->mnuListViewMode[0]->trigger();
    verifyViewMode(*w, 0);
    // The separator's key matches nothing.
    w->tbToolBar_ButtonClick(QString());
    // An unknown key leaves the mode as it was.
    w->tbToolBar_ButtonClick(QStringLiteral("viewlist"));
    verifyViewMode(*w, 0);
    // Views change nothing of the status text.
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QVERIFY(env.endStatuses.isEmpty());
}

void TestfrmMain::choosingTheActiveModeChangesNothing()
{
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    env.addItem(QStringLiteral("Tax 1999"));
    store(QStringLiteral("ViewMode"), QStringLiteral("1"));
    auto w = env.openWindow();
    // The selection is made before the mode is chosen again, to show that choosing the active mode
    // does not reset it.
    w->lvItems->selectRow(1);
    verifyViewMode(*w, 1);

    w->mnuListViewMode[1]->trigger();
    verifyViewMode(*w, 1);
    w->toolButton(7)->trigger();
    verifyViewMode(*w, 1);
    QCOMPARE(w->lvItems->selectedRow(), 1);
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}

void TestfrmMain::listFillsTheWindowBetweenTheBars()
{
    Environment env;
    auto w = env.openWindow();
    // The new outer frame may be applied later by the window system, hence the QTRY wait before
    // the exact check.
    w->setOuterTwips(1000, 1000, 9000, 7000);
    QTRY_VERIFY(near(w->outerTwips().width(), 9000) && near(w->outerTwips().height(), 7000));
    VERIFY_TWIPS(w->outerTwips(), 1000, 1000, 9000, 7000);

    // No band between the list and the bars: the list takes every pixel between them, full width.
    auto listRect = [&] { return QRect(w->lvItems->mapTo(w.get(), QPoint(0, 0)), w->lvItems->size()); };
    auto below = [&](const QWidget* bar) { return bar->mapTo(w.get(), QPoint(0, bar->height())).y(); };
    // bottom() is the list's last pixel row, so bottom() + 1 is the first row below it, which must
    // be the status bar's top.
    QTRY_COMPARE(listRect().bottom() + 1, w->sbStatusBar->mapTo(w.get(), QPoint(0, 0)).y());
    QCOMPARE(listRect().top(), below(w->tbToolBar));
    QCOMPARE(listRect().width(), w->width());

    // Hidden bars leave their room to the list.
    w->mnuViewToolbar->trigger();
    w->mnuViewStatusBar->trigger();
    // With the toolbar hidden, the list starts right under the menu bar; with the status bar
    // hidden, it ends at the window's bottom.
    QTRY_COMPARE(listRect().top(), below(w->menuBar()));
    QTRY_COMPARE(listRect().bottom() + 1, w->height());
}

void TestfrmMain::tinyWindowKeepsEveryPart()
{
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    auto w = env.openWindow();
    // 100 by 100 twips is about 7 pixels each way. The window may not shrink that far, so the
    // check only asks for a height under 3000 twips.
    w->setOuterTwips(1000, 1000, 100, 100);
    QTRY_VERIFY(w->outerTwips().height() < 3000);
    QVERIFY(env.endStatuses.isEmpty());
    // No end status and no message box show that laying out the tiny window raised no error.
    QVERIFY(MessageBox::shown().isEmpty());

    // It grows back with the window.
    w->setOuterTwips(1000, 1000, 9000, 7000);
    // 4000 twips is about 267 pixels; the list must grow past that once the window is large again.
    QTRY_VERIFY(w->lvItems->height() > Twips::toPixelsY(4000));
}

void TestfrmMain::clickOnEmptyListAreaLeavesTheCommandsToTheSelection_data()
{
    QTest::addColumn<int>("mode");
    // One row per view mode, 0 to 3.
    for (int mode = 0; mode < 4; ++mode)
        QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(mode))) << mode;
}

void TestfrmMain::clickOnEmptyListAreaLeavesTheCommandsToTheSelection()
{
    QFETCH(int, mode);
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    env.addItem(QStringLiteral("Tax 1999"));
    store(QStringLiteral("ViewMode"), QString::number(mode));
    auto w = env.openWindow();
    w->setOuterTwips(1000, 1000, 9000, 7000);
    QTRY_VERIFY(w->lvItems->height() > Twips::toPixelsY(4000));

    auto* view = qobject_cast<QAbstractItemView*>(w->lvItems->currentView());
    QVERIFY(view);
    // A point five pixels in from the viewport's bottom-right corner. Two rows leave it empty in
    // every mode, and indexAt confirms that no item is there.
    const QPoint empty(view->viewport()->width() - 5, view->viewport()->height() - 5);
    QVERIFY(!view->indexAt(empty).isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, empty);
    // Nothing is selected, so there is nothing to edit, delete or back up.
    QCOMPARE(w->lvItems->selectedRow(), -1);
    for (int i : {1, 3, 4})
        QVERIFY2(!w->toolButton(i)->isEnabled(), qPrintable(QString::number(i)));

    // A click on a row enables them.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(w->lvItems->model()->index(1, 0)).center());
    QCOMPARE(w->lvItems->selectedRow(), 1);
    for (int i : {1, 3, 4})
        QVERIFY2(w->toolButton(i)->isEnabled(), qPrintable(QString::number(i)));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}

void TestfrmMain::closeWritesGeometryAndViewMode()
{
    Environment env;
    {
        auto w = env.openWindow();
        w->setOuterTwips(1500, 1200, 8000, 6000);
        QTRY_VERIFY(near(w->outerTwips().width(), 8000));
        w->toolButton(9)->trigger();
        // Closing stores the geometry and the mode, which button 9 has just set to 3.
        w->mnuFileClose->trigger();
        QVERIFY(!w->isVisible());
    }
    // Stored values are compared within a pixel, since they pass through pixel geometry.
    QVERIFY(near(setting(QStringLiteral("MainLeft")).toDouble(), 1500));
    QVERIFY(near(setting(QStringLiteral("MainTop")).toDouble(), 1200));
    QVERIFY(near(setting(QStringLiteral("MainWidth")).toDouble(), 8000));
    QVERIFY(near(setting(QStringLiteral("MainHeight")).toDouble(), 6000));
    QCOMPARE(setting(QStringLiteral("ViewMode")), QStringLiteral("3"));

    // The next start stands where this one ended.
    auto next = env.openWindow();
    VERIFY_TWIPS(next->outerTwips(), 1500, 1200, 8000, 6000);
    verifyViewMode(*next, 3);
}

void TestfrmMain::sizeNoScreenShowsIsNotSavedBack()
{
    Environment env;
    // The load replaces both sizes with 6500, and the close must write the size shown, not the
    // stored texts.
    store(QStringLiteral("MainWidth"), QStringLiteral("-5000"));
    store(QStringLiteral("MainHeight"), QStringLiteral("9999999"));
    env.openWindow()->close();
    QVERIFY(near(setting(QStringLiteral("MainWidth")).toDouble(), 6500));
    QVERIFY(near(setting(QStringLiteral("MainHeight")).toDouble(), 6500));
}

void TestfrmMain::closeWhileMinimizedKeepsGeometry()
{
    Environment env;
    // None of these values is a whole number of pixels, so any write from pixel geometry would
    // alter them. An exact match afterwards shows the close wrote no geometry while minimized.
    store(QStringLiteral("MainLeft"), QStringLiteral("1234"));
    store(QStringLiteral("MainTop"), QStringLiteral("2345"));
    store(QStringLiteral("MainWidth"), QStringLiteral("7001"));
    store(QStringLiteral("MainHeight"), QStringLiteral("5002"));
    auto w = env.openWindow();
    w->toolButton(8)->trigger();
    w->showMinimized();
    QTRY_VERIFY(w->isMinimized());
    w->close();
    QCOMPARE(setting(QStringLiteral("MainLeft")), QStringLiteral("1234"));
    QCOMPARE(setting(QStringLiteral("MainTop")), QStringLiteral("2345"));
    QCOMPARE(setting(QStringLiteral("MainWidth")), QStringLiteral("7001"));
    QCOMPARE(setting(QStringLiteral("MainHeight")), QStringLiteral("5002"));
    // The view mode is still written although the geometry is not.
    QCOMPARE(setting(QStringLiteral("ViewMode")), QStringLiteral("2"));
    QVERIFY(env.endStatuses.isEmpty());
}

void TestfrmMain::hiddenBarsAreShownAgainAtNextLoad()
{
    Environment env;
    {
        auto w = env.openWindow();
        // The list's geometry with both bars shown, kept for comparison once they are hidden.
        const QRect list = w->lvItems->geometry();
        w->mnuViewToolbar->trigger();
        QVERIFY(!w->tbToolBar->isVisible());
        QVERIFY(!w->mnuViewToolbar->isChecked());
        w->mnuViewStatusBar->trigger();
        QVERIFY(!w->sbStatusBar->isVisible());
        QVERIFY(!w->mnuViewStatusBar->isChecked());
        // The list takes the room of both bars.
        QTRY_VERIFY(w->lvItems->height() > list.height());

        // Each item shows its bar again.
        w->mnuViewToolbar->trigger();
        QVERIFY(w->tbToolBar->isVisible() && w->mnuViewToolbar->isChecked());
        w->mnuViewToolbar->trigger();
        QVERIFY(!w->tbToolBar->isVisible());
        // Closes with the toolbar hidden; the next load still shows both bars with their items
        // checked.
        w->close();
    }
    auto next = env.openWindow();
    QVERIFY(next->tbToolBar->isVisible() && next->sbStatusBar->isVisible());
    QVERIFY(next->mnuViewToolbar->isChecked() && next->mnuViewStatusBar->isChecked());
}

void TestfrmMain::optionsAndAboutFromTheMenu()
{
    Environment env;
    auto w = env.openWindow();

    // The Options dialog: status "Edit Options" while it is open, "Ready" after.
    QString statusWhileOpen;
    QWidget* optionsOwner = nullptr;
    bool optionsSeen = false;
    // Options opens a modal dialog, so this check is queued on a zero timer that fires inside the
    // dialog's loop. It reads the status and the owner, then rejects the dialog so that trigger
    // returns.
    QTimer::singleShot(0, this, [&] {
        auto* options = qobject_cast<frmOptions*>(QApplication::activeModalWidget());
        optionsSeen = options != nullptr;
        statusWhileOpen = w->panelText(1);
        if (options) {
            optionsOwner = options->parentWidget();
            options->reject();
        }
    });
    w->mnuViewOptions->trigger();
    QVERIFY(optionsSeen);
    QCOMPARE(optionsOwner, static_cast<QWidget*>(w.get()));
    QCOMPARE(statusWhileOpen, QStringLiteral("Edit Options"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));

    // The About box over the main window; it leaves the status as it was.
    w->setStatusText(QStringLiteral("Something"));
    bool aboutSeen = false;
    QWidget* aboutOwner = nullptr;
    QTimer::singleShot(0, this, [&] {
        auto* about = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
        aboutSeen = about != nullptr;
        if (about) {
            aboutOwner = about->parentWidget();
            about->reject();
        }
    });
    w->mnuHelpAbout->trigger();
    QVERIFY(aboutSeen);
    QCOMPARE(aboutOwner, static_cast<QWidget*>(w.get()));
    QCOMPARE(w->panelText(1), QStringLiteral("Something"));
    QVERIFY(env.endStatuses.isEmpty());
}

// QTEST_MAIN creates the application and runs each private slot in declaration order; the moc
// include supplies the Q_OBJECT code for this class, which is declared in a .cpp file.
QTEST_MAIN(TestfrmMain)
#include "TestfrmMain.moc"
