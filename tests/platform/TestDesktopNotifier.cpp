// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeNotifications.h"
#include "platform/DesktopNotifier.h"

#include <QScopeGuard>
#include <QTest>

#include <thread>

/// What reaches the desktop's notification service: the program's desktop file, and texts that markup
/// cannot mangle.
class TestDesktopNotifier : public QObject
{
    Q_OBJECT

    FakeNotifications m_desktop;

    /// Sends one notification from another thread, so that this thread's fake service can answer it.
    void notify(const QString& summary, const QString& body, bool& taken)
    {
        // The lambda captures by reference, so the sender thread writes its result straight into
        // the caller's taken flag.
        std::thread sender([&] {
            taken = DesktopNotifier::notify(summary, body, DesktopNotifier::Urgency::Critical,
                                            QStringLiteral("vostral"));
        });
        // The sender gives up within seconds when nobody answers.
        const auto join = qScopeGuard([&] { sender.join(); });
        // QTRY keeps this thread's event loop running, which lets the fake service answer; if the
        // wait fails, only this helper returns, and the guard still joins the sender.
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.shown.size(), 1, 15000);
    }

private slots:
    void initTestCase()
    {
        if (!m_desktop.start())
            QSKIP("dbus-daemon is needed");
        // Points the session bus at the fake daemon, so DesktopNotifier connects to it rather than
        // to the real desktop.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_desktop.address().toUtf8());
    }

    // Emptying the list before each row makes the size check in notify count only that row's
    // notification.
    void init() { m_desktop.shown.clear(); }

    void namesTheDesktopFileAndEscapesMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        const QString plain = QStringLiteral("/home/ann/R&D/<draft>.odt: Permission denied");
        // With body-markup advertised, &, < and > in the body are escaped; the summary stays
        // unescaped in both rows.
        QTest::newRow("body read as markup")
            << QStringList{"body", "body-markup"} << "/home/ann/R&amp;D/&lt;draft&gt;.odt: Permission denied";
        QTest::newRow("body read as plain text") << QStringList{"body"} << plain;
    }
    void namesTheDesktopFileAndEscapesMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        m_desktop.capabilities = capabilities;
        bool taken = false;
        notify(QStringLiteral("Backup of R&D failed"),
               QStringLiteral("/home/ann/R&D/<draft>.odt: Permission denied"), taken);
        // Stops here if notify's wait failed, before constFirst reads an empty list.
        QVERIFY(!QTest::currentTestFailed());
        const FakeNotifications::Shown& shown = m_desktop.shown.constFirst();
        QCOMPARE(shown.summary, QStringLiteral("Backup of R&D failed"));
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.desktopEntry, QStringLiteral("org.vostral.Vostral"));
        // Urgency::Critical arrives as the number 2.
        QCOMPARE(shown.urgency, 2);
        // The flag is set only after the sender gets its reply, so this waits for that too.
        QTRY_VERIFY(taken);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "TestDesktopNotifier.moc"
