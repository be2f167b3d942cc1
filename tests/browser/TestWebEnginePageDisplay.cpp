// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/WebEngineEnvironment.h"
#include "browser/WebEnginePageDisplay.h"
#include "browser/frmBrowser.h"
#include "platform/VostralError.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace {

// Upper bound for each real engine load; the pages render in software.
constexpr int LoadTimeoutMs = 30000;

} // namespace

/// The web engine behind the page display, on pages in a temporary folder, and the browser window over it.
class TestWebEnginePageDisplay : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls this before it creates the application object, so the environment is in place
    // before the engine starts.
    static void initMain()
    {
        // initTestCase later checks that AA_ShareOpenGLContexts is set and, when running as root,
        // that QTWEBENGINE_DISABLE_SANDBOX is set.
        prepareWebEngineEnvironment();
        // Test machines have no GPU; the engine renders in software.
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }

private:
    // Holds a.html, b.html and untitled.html for every test; it is removed along with the test
    // object.
    QTemporaryDir m_pages;

    // File URL of a page in the folder, in the form passed to the display and compared with box
    // texts.
    QString page(const QString& name) const { return QUrl::fromLocalFile(m_pages.filePath(name)).toString(); }
    // Fails the running test if the page cannot be created or written whole.
    void writePage(const QString& name, const QByteArray& html)
    {
        QFile file(m_pages.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(html) == html.size());
    }
    // Passes only if move throws a VostralError numbered NoHistoryEntry. A move that returns fails
    // the test, and other exception types are not caught here.
    static void verifyNoHistoryEntry(const std::function<void()>& move)
    {
        try {
            move();
            QFAIL("no error for a move without history");
        } catch (const VostralError& error) {
            QCOMPARE(error.number(), PageDisplay::NoHistoryEntry);
        }
    }
    // Looks up the action by its object name, then clicks the widget that shows it, so the
    // window's own click path runs.
    static void clickButton(frmBrowser& form, const QString& key)
    {
        auto* toolBar = form.findChild<QToolBar*>(QStringLiteral("tbToolBar"));
        QTest::mouseClick(toolBar->widgetForAction(toolBar->findChild<QAction*>(key)), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pages.isValid());
        MessageBox::setScripted(true);
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        if (runsAsRoot())
            QVERIFY(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
        // a.html has a title and links to b.html; untitled.html has no title, to test naming by
        // path.
        writePage(QStringLiteral("a.html"),
                  "<html><head><title>Page A</title></head><body><a href=\"b.html\">B</a></body></html>");
        writePage(QStringLiteral("b.html"), "<html><head><title>Page B</title></head><body>B</body></html>");
        writePage(QStringLiteral("untitled.html"), "<html><body>No title here</body></html>");
    }
    // Each test then sees only the message boxes it caused.
    void init() { MessageBox::clearShown(); }

    void windowUsesTheEngineWhereItIsInstalled()
    {
        // An empty text means every engine part was found, and the default window then builds the
        // engine display.
        QCOMPARE(missingWebEngineParts(), QString());
        frmBrowser form;
        QVERIFY(form.findChild<WebEnginePageDisplay*>(QStringLiteral("brwWebBrowser")));
    }

    void displayLoadsAndMovesInHistory()
    {
        // The second and third arguments act as home and search: GoHome below lands on Page A and
        // GoSearch on Page B.
        WebEnginePageDisplay display(page("a.html"), page("b.html"));
        display.resize(400, 300);
        display.show();
        // Counts downloadComplete signals; one finished load must give exactly one.
        QSignalSpy done(&display, &PageDisplay::downloadComplete);
        QCOMPARE(display.LocationName(), QString());
        QVERIFY(!display.Busy());
        verifyNoHistoryEntry([&] { display.GoBack(); });

        display.Navigate(page("a.html"));
        QVERIFY(display.Busy()); // from the request on, before the engine answers
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), LoadTimeoutMs);
        QCOMPARE(done.count(), 1);
        QCOMPARE(display.LocationName(), QStringLiteral("Page A"));

        display.Navigate(page("b.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), LoadTimeoutMs);
        QCOMPARE(display.LocationName(), QStringLiteral("Page B"));
        // b.html is the newest entry, so there is nothing to go forward to.
        verifyNoHistoryEntry([&] { display.GoForward(); });

        display.GoBack();
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), LoadTimeoutMs);
        QCOMPARE(display.LocationName(), QStringLiteral("Page A"));
        display.GoForward();
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), LoadTimeoutMs);
        QCOMPARE(display.LocationName(), QStringLiteral("Page B"));

        display.GoHome();
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), LoadTimeoutMs);
        QCOMPARE(display.LocationName(), QStringLiteral("Page A"));
        display.GoSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), LoadTimeoutMs);
        QCOMPARE(display.LocationName(), QStringLiteral("Page B"));
        display.Refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), LoadTimeoutMs);
        QCOMPARE(display.LocationName(), QStringLiteral("Page B"));

        // A page without a title is named by its path.
        display.Navigate(page("untitled.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), LoadTimeoutMs);
        // The name falls back to the local path, in native separators.
        QCOMPARE(display.LocationName(), QDir::toNativeSeparators(m_pages.filePath("untitled.html")));

        try {
            // An address of blanks counts as empty and is refused with InvalidArgument.
            display.Navigate(QStringLiteral("  "));
            QFAIL("an empty address was accepted");
        } catch (const VostralError& error) {
            QCOMPARE(error.number(), ErrorNumber::InvalidArgument);
        }
    }

    void moveInsideThePageEnds()
    {
        // A move to an anchor of the same page loads nothing; the display must not stay busy.
        WebEnginePageDisplay display(page("a.html"), page("b.html"));
        display.show();
        display.Navigate(page("a.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), LoadTimeoutMs);
        display.Navigate(page("a.html") + QStringLiteral("#end"));
        // The shorter wait shows that busy ends without any page load.
        QTRY_VERIFY_WITH_TIMEOUT(!display.Busy(), 5000);
        QCOMPARE(display.LocationName(), QStringLiteral("Page A"));
    }

    void windowOverTheEngine()
    {
        // The window takes the display. Form_Load navigates to StartingAddress and starts the
        // timer that polls Busy.
        frmBrowser form(new WebEnginePageDisplay(page("a.html"), page("b.html")));
        form.StartingAddress = page("a.html");
        form.Form_Load();
        auto* timer = form.findChild<QTimer*>(QStringLiteral("timTimer"));
        auto* box = form.findChild<QComboBox*>(QStringLiteral("cboAddress"));
        QTRY_COMPARE_WITH_TIMEOUT(form.windowTitle(), QStringLiteral("Page A"), LoadTimeoutMs);
        // The poll stops itself once it sees the display idle.
        QTRY_VERIFY(!timer->isActive());

        box->lineEdit()->selectAll();
        // Selecting first makes the typed address replace the text.
        QTest::keyClicks(box->lineEdit(), page("b.html"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(form.windowTitle(), QStringLiteral("Page B"), LoadTimeoutMs);
        QTRY_VERIFY(!timer->isActive());

        clickButton(form, QStringLiteral("Back"));
        QTRY_COMPARE_WITH_TIMEOUT(form.windowTitle(), QStringLiteral("Page A"), LoadTimeoutMs);
        QTRY_VERIFY(!timer->isActive());
        clickButton(form, QStringLiteral("Forward"));
        QTRY_COMPARE_WITH_TIMEOUT(form.windowTitle(), QStringLiteral("Page B"), LoadTimeoutMs);
        QTRY_VERIFY(!timer->isActive());
        // With nothing later in history the click is ignored: no error, the caption unchanged.
        clickButton(form, QStringLiteral("Forward")); // nothing further: ignored
        QTRY_VERIFY(!timer->isActive());
        QCOMPARE(form.windowTitle(), QStringLiteral("Page B"));

        QCOMPARE(box->currentText(), page("b.html"));
        // Only the starting address is in the list; the typed b.html stays in the edit text.
        QCOMPARE(box->count(), 1);
        QCOMPARE(box->itemText(0), page("a.html"));
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(form.close());
    }

    void productPageOpensFromTheProgramFolder()
    {
        // VOSTRAL_PAGE_DIR comes from the build and names the folder of the product pages.
        const QString file = QStringLiteral(VOSTRAL_PAGE_DIR "/index.html");
        const QString search = QStringLiteral(VOSTRAL_PAGE_DIR "/search.html");
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QVERIFY2(QFileInfo::exists(search), qPrintable(search));
        const QString address = QUrl::fromLocalFile(file).toString();

        frmBrowser form(new WebEnginePageDisplay(address, QUrl::fromLocalFile(search).toString()));
        form.StartingAddress = address;
        form.Form_Load();
        QTRY_COMPARE_WITH_TIMEOUT(form.windowTitle(), QStringLiteral("Vostral - the backup catalogue"),
                                  LoadTimeoutMs);

        // When this is set the test also saves a picture of the window to the named file.
        const QString screenshot = qEnvironmentVariable("VOSTRAL_SCREENSHOT");
        if (!screenshot.isEmpty()) {
            QTest::qWait(1500); // let the engine paint the page
            QVERIFY(form.grab().save(screenshot));
        }

        clickButton(form, QStringLiteral("Search"));
        QTRY_COMPARE_WITH_TIMEOUT(form.windowTitle(), QStringLiteral("Search the web"), LoadTimeoutMs);
        clickButton(form, QStringLiteral("Home"));
        QTRY_COMPARE_WITH_TIMEOUT(form.windowTitle(), QStringLiteral("Vostral - the backup catalogue"),
                                  LoadTimeoutMs);
    }
};

QTEST_MAIN(TestWebEnginePageDisplay)
#include "TestWebEnginePageDisplay.moc"
