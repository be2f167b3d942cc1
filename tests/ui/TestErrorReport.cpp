// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VostralError.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

class TestErrorReport : public QObject
{
    Q_OBJECT

    QList<int> m_endings;

private slots:
    void initTestCase()
    {
        // Set once for the whole test case: instead of ending the process, each report appends its
        // status here for the tests to check.
        ErrorReport::setEndHandler([this](int status) { m_endings << status; });
    }
    void init()
    {
        // init turns scripted boxes back on before each test, since realMessageBoxIsAnswered turns
        // them off, and clears what earlier tests recorded.
        MessageBox::setScripted(true);
        MessageBox::clearShown();
        m_endings.clear();
    }

    void escapingErrorIsReportedAndEndsTheProgram()
    {
        bool after = false;
        // The escaping error must stop the work, show one Critical box holding its number and its
        // description, and reach the end handler once, with ExitStatus.
        ErrorReport::runHandler(nullptr, [&] {
            throw VostralError(
                3049, QStringLiteral("The catalogue /tmp/x.mdb could not be opened: disk I/O error"));
            after = true;
        });
        QVERIFY(!after);
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown shown = MessageBox::shown().constFirst();
        QVERIFY(shown.prompt.contains(QStringLiteral("3049")));
        QVERIFY(shown.prompt.contains(QStringLiteral("disk I/O error")));
        QCOMPARE(shown.icon, MessageBox::Icon::Critical);
        QCOMPARE(m_endings, QList<int>{ErrorReport::ExitStatus});
    }

    // Without a test's end handler, the report really ends the process, and with a status that says it
    // failed: this test runs itself as that process.
    void reportEndsTheProcessWithAFailureStatus()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This variable makes main take the child branch instead of running the tests.
        environment.insert(QStringLiteral("VOSTRAL_REPORT_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // A normal exit with a non-zero code equal to ExitStatus means the report ended the
        // process itself, not a crash.
        QVERIFY2(child.exitCode() != 0, "a program ended by the error report says it succeeded");
        QCOMPARE(child.exitCode(), ErrorReport::ExitStatus);
        const QByteArray output = child.readAllStandardOutput();
        // "report shown" is printed before the throw; "went on" would appear only if runHandler
        // had returned.
        QVERIFY2(output.contains("report shown") && !output.contains("went on"), output.constData());
    }

    void otherExceptionsAreReportedToo()
    {
        // An exception that is not a VostralError is reported as well, with its what() text in the
        // prompt, and ends the program once.
        ErrorReport::runHandler(nullptr, [] { throw std::runtime_error("out of range"); });
        QVERIFY(MessageBox::shown().constFirst().prompt.contains(QStringLiteral("out of range")));
        QCOMPARE(m_endings.size(), 1);
    }

    void handlerWithItsOwnTrap()
    {
        int trapped = 0;
        // The trap is handed the VostralError itself; with the error trapped, no box is shown and
        // nothing is ended.
        ErrorReport::runHandlerWithTrap(
            nullptr, [] { throw VostralError(68, QStringLiteral("not ready")); },
            [&](const VostralError& e) { trapped = e.number(); });
        QCOMPARE(trapped, 68);
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(m_endings.isEmpty());
    }

    void realMessageBoxIsAnswered()
    {
        MessageBox::setScripted(false);
        // A zero timer fires once the modal box's own event loop runs; it checks the title and
        // that Yes is the default, then answers No.
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("Confirm Deletion"));
            QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
            box->button(QMessageBox::No)->click();
        });
        const int answer = MessageBox::show(nullptr, QStringLiteral("Delete Letters - are you sure?"),
                                            MessageBox::Buttons::YesNo, MessageBox::Icon::Critical,
                                            QStringLiteral("Confirm Deletion"));
        QCOMPARE(answer, int(MessageBox::No));
    }

    void twipsFollowTheLogicalInch()
    {
        // A logical inch is 1440 twips; at 96 dpi, 6500 twips is 433.33 pixels, rounded to 433,
        // which comes back as 6495 twips, within the 15 twips of one pixel.
        const double dpi = Twips::pixelsPerInchX();
        QCOMPARE(Twips::toPixelsX(1440), qRound(dpi));
        QCOMPARE(Twips::toPixelsX(0), 0);
        QVERIFY(qAbs(Twips::fromPixelsX(Twips::toPixelsX(6500)) - 6500) <= 1440 / dpi);
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The child process of reportEndsTheProcessWithAFailureStatus; the parent reads its printed
    // lines and its exit code.
    if (qEnvironmentVariableIsSet("VOSTRAL_REPORT_CHILD")) {
        // The process that reportEndsTheProcessWithAFailureStatus starts: an error escapes a handler.
        MessageBox::setScripted(true);
        ErrorReport::runHandler(nullptr, [] {
            std::printf("report shown\n");
            std::fflush(stdout);
            throw VostralError(3049, QStringLiteral("The catalogue could not be read: disk I/O error"));
        });
        // Reached only if the report let the program go on, and the parent treats this line as a
        // failure.
        std::printf("went on\n");
        return 0;
    }
    TestErrorReport test;
    // Without the child variable, the tests run as usual under the QApplication made above, which
    // realMessageBoxIsAnswered needs to show a real box.
    return QTest::qExec(&test, argc, argv);
}
#include "TestErrorReport.moc"
