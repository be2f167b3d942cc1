// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"
#include "ScriptedPageDisplay.h"
#include "browser/UnavailablePageDisplay.h"
#include "browser/WebEngineEnvironment.h"
#include "browser/frmBrowser.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// These pages are never loaded; the scripted display only records them, and titles names them.
const QString StartPage = QStringLiteral("file:///pages/start.html");
const QString LinkPage = QStringLiteral("file:///pages/link.html");
const QString TypedPage = QStringLiteral("file:///pages/typed.html");

} // namespace

/// The browser window's behaviour over a scripted page display: what it asks of the display, and what the
/// caption, the address box and the timer show.
class TestfrmBrowser : public QObject
{
    Q_OBJECT

private:
    // Recreated by each test that needs a window and reset in cleanup.
    std::unique_ptr<frmBrowser> m_form;
    // Points at the display handed to m_form; cleanup clears it along with the form, so no test
    // uses an earlier test's display.
    ScriptedPageDisplay* m_display = nullptr;
    // Statuses received by the end handler set in initTestCase; tests expect it to be empty, or to
    // hold ExitStatus after an unhandled error.
    QList<int> m_endStatuses;

    // Leaves the starting load unfinished, so the display stays busy until the test calls
    // finishLoad.
    void open(const QString& startingAddress)
    {
        m_display = new ScriptedPageDisplay;
        m_display->titles = {{StartPage, QStringLiteral("Start")},
                             {LinkPage, QStringLiteral("Linked")},
                             {TypedPage, QStringLiteral("Typed")}};
        m_form = std::make_unique<frmBrowser>(m_display);
        m_form->StartingAddress = startingAddress;
        m_form->Form_Load();
    }
    /// Opens the window at the start page and lets its load finish.
    void openLoaded()
    {
        open(StartPage);
        m_display->finishLoad();
        // After this the timer is stopped and calls holds only the starting Navigate.
        QTRY_VERIFY(!timer()->isActive());
    }
    QComboBox* addressBox() const { return m_form->findChild<QComboBox*>(QStringLiteral("cboAddress")); }
    QTimer* timer() const { return m_form->findChild<QTimer*>(QStringLiteral("timTimer")); }
    QToolBar* toolBar() const { return m_form->findChild<QToolBar*>(QStringLiteral("tbToolBar")); }
    void clickButton(const QString& key)
    {
        auto* action = toolBar()->findChild<QAction*>(key);
        QVERIFY2(action, qPrintable(key));
        QTest::mouseClick(toolBar()->widgetForAction(action), Qt::LeftButton);
    }
    // Items in the drop-down list, not the text in the edit field.
    QStringList listEntries() const
    {
        QStringList entries;
        for (int i = 0; i < addressBox()->count(); ++i)
            entries.append(addressBox()->itemText(i));
        return entries;
    }
    // The edit text and the list each hold only the starting address.
    void verifyAddressBoxUntouched()
    {
        QCOMPARE(addressBox()->currentText(), StartPage);
        QCOMPARE(listEntries(), QStringList{StartPage});
    }

private slots:
    void initTestCase()
    {
        MessageBox::setScripted(true);
        // Failures reach this handler instead of ending the test run; it records the status.
        ErrorReport::setEndHandler([this](int status) { m_endStatuses.append(status); });
    }
    void init()
    {
        MessageBox::clearShown();
        m_endStatuses.clear();
    }
    void cleanup()
    {
        // The window is destroyed before the next test builds its own.
        m_form.reset();
        m_display = nullptr;
    }

    void controlsAsDesigned()
    {
        m_display = new ScriptedPageDisplay;
        m_form = std::make_unique<frmBrowser>(m_display);
        QCOMPARE(m_form->windowTitle(), QString());
        // Position and size are given in twips and converted at the screen's resolution.
        QCOMPARE(m_form->geometry(), Twips::toPixels(3060, 3345, 6540, 5130));
        QVERIFY(m_form->windowFlags().testFlag(Qt::Tool)); // kept out of the task bar

        const QStringList keys = {"Back", "Forward", "Stop", "Refresh", "Home", "Search"};
        const QList<QAction*> buttons = toolBar()->actions();
        QCOMPARE(buttons.size(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            // The buttons come in the fixed order of keys, each with the key as its data and
            // tooltip.
            QCOMPARE(buttons.at(i)->data().toString(), keys.at(i));
            QCOMPARE(buttons.at(i)->toolTip(), keys.at(i));
            QVERIFY(!buttons.at(i)->icon().isNull());
            QCOMPARE(buttons.at(i)->icon().pixmap(24, 24).size(), QSize(24, 24));
        }
        // Each button shows its own picture.
        QVERIFY(buttons.at(0)->icon().pixmap(24, 24).toImage() !=
                buttons.at(1)->icon().pixmap(24, 24).toImage());

        QCOMPARE(m_form->findChild<QLabel*>(QStringLiteral("lblAddress"))->text(),
                 QStringLiteral("&Address:"));
        QVERIFY(addressBox()->isEditable());
        // The poll ticks every 5 ms, and only while a request is in progress.
        QCOMPARE(timer()->interval(), 5);
        QVERIFY(!timer()->isActive());
        QVERIFY(m_form->findChild<QWidget*>(QStringLiteral("picAddress")));
        QCOMPARE(m_form->findChild<PageDisplay*>(QStringLiteral("brwWebBrowser")), m_display);
    }

    void layoutAtLoad()
    {
        open(StartPage);
        QVERIFY(m_form->isVisible());
        // Inner area 6540 x 5130: box and display 100 narrower, the display below the address panel.
        QCOMPARE(m_form->cboAddressTwips(), QRectF(50, 330, Twips::fromPixelsX(m_form->width()) - 100, 315));
        QCOMPARE(addressBox()->geometry(), Twips::toPixels(50, 330, m_form->cboAddressTwips().width(), 315));
        QCOMPARE(m_display->widthTwips(), Twips::fromPixelsX(m_form->width()) - 100);
        // The display height is the inner height minus the 420 + 675 above it and a 100 margin:
        // 5130 - 1095 - 100 = 3935.
        QCOMPARE(m_display->heightTwips(), Twips::fromPixelsY(m_form->height()) - (420 + 675) - 100);
        QCOMPARE(m_display->pos(), QPoint(Twips::toPixelsX(50), Twips::toPixelsY(1215)));
        // The exact twips numbers hold only at 96 dpi.
        if (Twips::pixelsPerInchX() == 96 && Twips::pixelsPerInchY() == 96) {
            QCOMPARE(m_display->widthTwips(), 6440.0);
            QCOMPARE(m_display->heightTwips(), 3935.0);
        }
    }

    void resizeFollowsWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(800, 600);
        // 3 pixels is less than the 100-twip margin, so the box and display widths clamp at 0.
        QTest::newRow("narrower than the margin") << QSize(3, 600);
        QTest::newRow("lower than the address panel") << QSize(800, 40);
        // Both width and height clamp at 0.
        QTest::newRow("nothing left") << QSize(1, 1);
    }
    void resizeFollowsWindow()
    {
        QFETCH(QSize, size);
        open(StartPage);
        m_form->resize(size);
        QCOMPARE(m_form->size(), size);
        const double width = Twips::fromPixelsX(m_form->width());
        const double height = Twips::fromPixelsY(m_form->height());
        QCOMPARE(m_form->cboAddressTwips().width(), std::max(0.0, width - 100));
        QCOMPARE(m_display->widthTwips(), std::max(0.0, width - 100));
        QCOMPARE(m_display->heightTwips(), std::max(0.0, height - 1195));
        // The display itself takes that size in pixels (none at all when nothing is left).
        QCOMPARE(m_display->size(), QSize(Twips::toPixelsX(std::max(0.0, width - 100)),
                                          Twips::toPixelsY(std::max(0.0, height - 1195))));
        // Even sizes that leave no room raise no error.
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(m_endStatuses.isEmpty());
    }

    void startingAddressLoads()
    {
        open(StartPage);
        verifyAddressBoxUntouched();
        // Form_Load asks for exactly one Navigate to the starting address.
        QCOMPARE(m_display->calls, QStringList{QStringLiteral("Navigate ") + StartPage});
        QVERIFY(timer()->isActive());
        // A tick that finds the display busy sets this caption.
        QTRY_COMPARE(m_form->windowTitle(), QStringLiteral("Working..."));

        m_display->finishLoad();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Start")); // from the finished download
        QTRY_VERIFY(!timer()->isActive());                        // the first idle tick stops the poll
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Start"));
        verifyAddressBoxUntouched();
    }

    void emptyStartingAddressLoadsNothing()
    {
        open(QString());
        // Leaves time for any tick, so a poll that started would be seen.
        QTest::qWait(50);
        QVERIFY(m_display->calls.isEmpty());
        QVERIFY(!timer()->isActive());
        QCOMPARE(addressBox()->count(), 0);
        QCOMPARE(addressBox()->currentText(), QString());
        QCOMPARE(m_form->windowTitle(), QString());
    }

    void navigationLeavesAddressBox()
    {
        openLoaded();

        // A followed link is shown in the caption but never written into the address box.
        m_display->followLink(LinkPage);
        m_display->finishLoad();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Linked"));
        verifyAddressBoxUntouched();

        clickButton(QStringLiteral("Back"));
        QVERIFY(timer()->isActive());
        QTRY_COMPARE(m_form->windowTitle(), QStringLiteral("Working..."));
        m_display->finishLoad();
        QTRY_VERIFY(!timer()->isActive());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Start"));
        verifyAddressBoxUntouched();

        clickButton(QStringLiteral("Forward"));
        m_display->finishLoad();
        QTRY_VERIFY(!timer()->isActive());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Linked"));
        verifyAddressBoxUntouched();
        // calls.mid(1) skips the starting Navigate.
        QCOMPARE(m_display->calls.mid(1), (QStringList{"GoBack", "GoForward"}));
    }

    void enterNavigatesWithoutAddingToList()
    {
        openLoaded();
        QLineEdit* edit = addressBox()->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, TypedPage); // other keys are typed as they are
        QCOMPARE(addressBox()->currentText(), TypedPage);
        // Typing alone asks nothing of the display.
        QCOMPARE(m_display->calls.size(), 1);

        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(m_display->calls.mid(1), QStringList{QStringLiteral("Navigate ") + TypedPage});
        QVERIFY(timer()->isActive());
        m_display->finishLoad();
        QTRY_VERIFY(!timer()->isActive());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Typed"));
        QCOMPARE(addressBox()->currentText(), TypedPage);
        QCOMPARE(listEntries(), QStringList{StartPage});
    }

    void enterOnAnEmptyBoxIsIgnored()
    {
        openLoaded();
        addressBox()->lineEdit()->clear();
        QTest::keyClick(addressBox()->lineEdit(), Qt::Key_Enter);
        // The empty text is still handed to Navigate. The display's InvalidArgument is absorbed,
        // with no message box and no ending.
        QCOMPARE(m_display->calls.mid(1), QStringList{QStringLiteral("Navigate ")});
        QTRY_VERIFY(!timer()->isActive());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Start"));
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(m_endStatuses.isEmpty());
    }

    void pickingTheEntryNavigatesToStartingAddress()
    {
        openLoaded();
        m_display->followLink(LinkPage);
        m_display->finishLoad();
        // This typed text is not what gets loaded: picking the entry navigates to the entry
        // itself.
        addressBox()->lineEdit()->setText(QStringLiteral("something typed"));

        // Pick the list's only entry in the drop-down, as a user does.
        addressBox()->showPopup();
        QAbstractItemView* list = addressBox()->view();
        QTRY_VERIFY(list->isVisible());
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Return);

        QCOMPARE(m_display->calls.mid(1), QStringList{QStringLiteral("Navigate ") + StartPage});
        QVERIFY(timer()->isActive());
        m_display->finishLoad();
        QTRY_VERIFY(!timer()->isActive());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Start"));
        verifyAddressBoxUntouched();
    }

    void stopEndsTheBusyPollAtOnce()
    {
        openLoaded();
        m_display->followLink(LinkPage); // a load in progress
        // A direct tick while a load is in progress sets the busy caption.
        m_form->timTimer_Timer();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Working..."));
        // The timer is restarted so the test can see that Stop ends it.
        timer()->start();

        clickButton(QStringLiteral("Stop"));
        // Stop ends the poll at once, without waiting for an idle tick.
        QVERIFY(!timer()->isActive());
        QCOMPARE(m_display->calls.mid(1), QStringList{QStringLiteral("Stop")});
        // The unfinished load never replaced the page shown, so the caption names the start page
        // again.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Start")); // the page shown at that moment
    }

    void noHistoryReportsNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Back") << QStringLiteral("Back");
        QTest::newRow("Forward") << QStringLiteral("Forward");
    }
    void noHistoryReportsNothing()
    {
        QFETCH(QString, key);
        openLoaded();
        clickButton(key);
        // The request reaches the display, which throws NoHistoryEntry; the window shows nothing
        // for it.
        QCOMPARE(m_display->calls.mid(1), QStringList{QStringLiteral("Go") + key});
        QTRY_VERIFY(!timer()->isActive()); // runs until its first idle tick
        // History is unchanged: the start page is still shown.
        QCOMPARE(m_display->historyIndex(), 0);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Start"));
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(m_endStatuses.isEmpty());
    }

    void buttonsAskForTheirOperation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Refresh") << "Refresh" << QStringList{"Refresh"} << "Start";
        // The home address has no title, so the caption is the address itself.
        QTest::newRow("Home") << "Home" << QStringList{"GoHome"} << ScriptedPageDisplay::HomeAddress;
        QTest::newRow("Search") << "Search" << QStringList{"GoSearch"} << ScriptedPageDisplay::SearchAddress;
        // Keys are matched by case: "home" asks nothing of the display, yet it still starts the
        // poll.
        QTest::newRow("key in other case") << "home" << QStringList{} << "Start";
    }
    void buttonsAskForTheirOperation()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, calls);
        QFETCH(QString, caption);
        openLoaded();
        m_form->tbToolBar_ButtonClick(key);
        QVERIFY(timer()->isActive()); // every button starts the poll
        QCOMPARE(m_display->calls.mid(1), calls);
        // The "home" row leaves nothing to finish.
        if (m_display->Busy())
            m_display->finishLoad();
        QTRY_VERIFY(!timer()->isActive());
        QCOMPARE(m_form->windowTitle(), caption);
    }

    void downloadCompleteIgnoresFailureButTimerReportsIt()
    {
        openLoaded();
        m_display->failLocationName = true;
        // The handler for a finished download swallows the failure of LocationName.
        emit m_display->downloadComplete();
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(m_endStatuses.isEmpty());

        // The poll has no trap of its own: a failure goes to the unhandled-error report.
        m_form->timTimer_Timer();
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().constFirst().prompt,
                 ErrorReport::messageFor(5, QStringLiteral("no location")));
        // The failure ends through the end handler, with ExitStatus.
        QCOMPARE(m_endStatuses, QList<int>{ErrorReport::ExitStatus});
    }

    void showModalReturnsWhenClosed()
    {
        m_display = new ScriptedPageDisplay;
        m_display->titles = {{StartPage, QStringLiteral("Start")}};
        m_form = std::make_unique<frmBrowser>(m_display);
        m_form->StartingAddress = StartPage;
        bool sawItOpen = false;
        // Runs once showModal's event loop has started, while the window is showing.
        QTimer::singleShot(0, this, [&] {
            sawItOpen = QApplication::activeModalWidget() == m_form.get() && m_form->isVisible() &&
                        m_display->calls == QStringList{QStringLiteral("Navigate ") + StartPage};
            m_display->finishLoad();
            m_form->close();
        });
        // Returns only after the window is closed by the single-shot above.
        m_form->showModal();
        QVERIFY(sawItOpen);
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Start"));
    }

    void missingEnginePartsNameTheirPackages()
    {
        QTemporaryDir dir;
        const QString process = dir.filePath(QStringLiteral("QtWebEngineProcess"));
        const QString resources = dir.filePath(QStringLiteral("qtwebengine_resources.pak"));
        // The helper is missing and the folder has no .pak file, so the text must name both files
        // and both packages.
        const QString neither = missingWebEngineParts({process}, {dir.path()});
        QVERIFY2(neither.startsWith(QStringLiteral("Web pages cannot be shown")), qPrintable(neither));
        QVERIFY2(neither.contains(process) && neither.contains(QStringLiteral("libqt6webenginecore6-bin")),
                 qPrintable(neither));
        QVERIFY2(neither.contains(resources) && neither.contains(QStringLiteral("libqt6webengine6-data")),
                 qPrintable(neither));

        TestUtil::writeFile(process, "helper");
        const QString noResources =
            missingWebEngineParts({QStringLiteral("/nowhere/x"), process}, {dir.path()});
        QVERIFY2(!noResources.contains(QStringLiteral("libqt6webenginecore6-bin")), qPrintable(noResources));
        QVERIFY2(noResources.contains(QStringLiteral("libqt6webengine6-data")), qPrintable(noResources));

        TestUtil::writeFile(resources, "pak");
        // Folders are searched in order; the resource file is found in the second one.
        QCOMPARE(missingWebEngineParts({process}, {QStringLiteral("/nowhere"), dir.path()}), QString());
    }

    void windowWithoutTheEngineSaysWhatToInstallAndGoesOn()
    {
        // The environment names a helper program that is not there, as on a system without its package.
        const QByteArray missing = "/nonexistent/QtWebEngineProcess";
        qputenv("QTWEBENGINEPROCESS_PATH", missing);
        // The variable is removed however the test ends.
        const auto restore = qScopeGuard([] { qunsetenv("QTWEBENGINEPROCESS_PATH"); });
        frmBrowser form;
        auto* display = form.findChild<UnavailablePageDisplay*>(QStringLiteral("brwWebBrowser"));
        QVERIFY(display);
        QVERIFY2(display->reason().contains(QString::fromLatin1(missing)), qPrintable(display->reason()));
        QVERIFY2(display->reason().contains(QStringLiteral("libqt6webenginecore6-bin")),
                 qPrintable(display->reason()));
        // The placeholder takes the display's place and stays visible.
        QVERIFY(display->isVisibleTo(&form));

        form.StartingAddress = StartPage;
        form.Form_Load();
        auto* busyPoll = form.findChild<QTimer*>(QStringLiteral("timTimer"));
        QTRY_VERIFY(!busyPoll->isActive());
        form.cboAddress_Click();
        // Every button is asked for; with no engine, none of them reports an error or leaves the
        // poll running.
        for (const char* key : {"Back", "Forward", "Stop", "Refresh", "Home", "Search"})
            form.tbToolBar_ButtonClick(QString::fromLatin1(key));
        QTRY_VERIFY(!busyPoll->isActive());
        // With nothing loaded the caption stays empty.
        QCOMPARE(form.windowTitle(), QString());
        QVERIFY(m_endStatuses.isEmpty());
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void productPageIsALocalFile()
    {
        // Both addresses are derived from the program's own folder, so no window is needed.
        const QUrl page(frmBrowser::productPageAddress());
        QVERIFY(page.isLocalFile());
        // The build tree holds the pages where an install puts them: <prefix>/share/vostral/doc.
        QCOMPARE(page.toLocalFile(), QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                     QStringLiteral("/../share/vostral/doc/index.html")));
        QVERIFY2(QFileInfo::exists(page.toLocalFile()), qPrintable(page.toLocalFile()));
        const QUrl search(frmBrowser::searchPageAddress());
        QVERIFY(search.isLocalFile());
        QVERIFY2(QFileInfo::exists(search.toLocalFile()), qPrintable(search.toLocalFile()));
    }
};

QTEST_MAIN(TestfrmBrowser)
#include "TestfrmBrowser.moc"
