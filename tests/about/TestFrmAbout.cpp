// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/DarkPalette.h"
#include "../common/LayoutCheck.h"
#include "about/frmAbout.h"
#include "platform/Registry.h"
#include "platform/VostralError.h"
#include "ui/LineShape.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>

namespace {

// The test's registry keys. The first holds the tool's full path in its PATH value; the second
// holds, in its MSINFO value, a folder expected to contain MSINFO32.EXE.
const QString SysInfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString LocationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
// The one prompt the tests expect from every launch that fails.
const QString Unavailable = QStringLiteral("System Information Is Unavailable At This Time");

/// A registry scripted by the test. It keeps a log of every call and refuses write rights when told to.
class ScriptedRegistry : public Registry
{
public:
    // A stored value: its registry type code and the raw bytes a query hands back.
    struct Value
    {
        quint32 type;
        QByteArray data;
    };

    void set(const QString& key, const QString& name, quint32 type, const QByteArray& data)
    {
        // Key paths and value names are stored upper-cased. Lookups upper-case too, so both ignore
        // case.
        m_values[key.toUpper()][name.toUpper()] = {type, data};
    }
    // Stored as local 8-bit text with a terminating NUL, under the String type.
    void setString(const QString& key, const QString& name, const QString& text)
    {
        set(key, name, String, text.toLocal8Bit() + '\0');
    }

    // Logs the path and the access mask of every call. Denial is checked before existence, so a
    // refused open fails even for a key that exists. Only the LocalMachine root holds values, and
    // handles count up from 100 and are never reused.
    long openKey(Key root, const QByteArray& subKey, quint32, quint32 access, Key* result) override
    {
        const QString path = QString::fromLocal8Bit(subKey);
        log << QStringLiteral("open %1").arg(path);
        masks << access;
        if (denyWriteRights && (access & (SetValue | CreateSubKey | CreateLink)))
            return AccessDenied;
        if (root != LocalMachine || !m_values.contains(path.toUpper()))
            return FileNotFound;
        const Key key = m_next++;
        m_open.insert(key, path.toUpper());
        *result = key;
        return Success;
    }

    // A buffer too small gets MoreData with the needed size written back and nothing copied. The
    // type is set in that case too.
    long queryValue(Key key, const QByteArray& valueName, quint32* type, char* data, quint32* size) override
    {
        log << QStringLiteral("query %1").arg(QString::fromLocal8Bit(valueName));
        if (!m_open.contains(key))
            return InvalidHandle;
        const auto values = m_values.value(m_open.value(key));
        const auto found = values.constFind(QString::fromLocal8Bit(valueName).toUpper());
        if (found == values.constEnd())
            return FileNotFound;
        const auto needed = static_cast<quint32>(found->data.size());
        *type = found->type;
        if (needed > *size) {
            *size = needed;
            return MoreData;
        }
        // The raw bytes are copied as stored, without adding a terminator; the "string without
        // final NUL" row depends on this.
        std::memcpy(data, found->data.constData(), needed);
        *size = needed;
        return Success;
    }

    long closeKey(Key key) override
    {
        log << QStringLiteral("close");
        // Closing an unknown or already closed handle returns InvalidHandle, so a second close of
        // the same handle is reported.
        return m_open.remove(key) ? Success : InvalidHandle;
    }

    // Handles opened and not yet closed; the tests expect 0 after every lookup.
    int openKeys() const { return m_open.size(); }

    // One entry per call in call order: "open <path>", "query <name>" or "close".
    QStringList log;
    // The access mask of each open, in order.
    QList<quint32> masks;
    // When set, any open asking for SetValue, CreateSubKey or CreateLink is refused with
    // AccessDenied.
    bool denyWriteRights = false;

private:
    QHash<QString, QHash<QString, Value>> m_values;
    QHash<Key, QString> m_open;
    Key m_next = 100;
};

/// Writes an executable script that creates the marker file when it runs.
QString writeTool(const QString& path, const QString& marker)
{
    // The parent folders are made first, since tool paths such as "System Tools/sys info" are
    // nested.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Failing to write the tool ends the whole run.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The marker path is single-quoted, so paths with spaces reach the shell whole.
    file.write(QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker).toLocal8Bit());
    file.close();
    // Owner execute permission lets the script be started directly as a program.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class TestFrmAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void showsTitleVersionAndDescription();
    void controlsShowTheirWholeText_data();
    void controlsShowTheirWholeText();
    void textsAreReadableOnDark();
    void logoIsDrawn();
    void enterAndEscapeClose_data();
    void enterAndEscapeClose();

    void getKeyValue_data();
    void getKeyValue();
    void getKeyValueRaisesOnEmptyData();

    void launcherStartsTheProgramOfTheFirstValue();
    void launcherDoesNotTryTheSecondValueAfterAFailedStart();
    void launcherFindsTheToolInTheSecondValuesFolder();
    void launcherShowsTheMessage_data();
    void launcherShowsTheMessage();
    void launcherStartsTheDesktopToolOfTheSystemRegistry();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Resources are registered before any window, so the logo's resource path exists. The name and
// version fill the form's labels.
void TestFrmAbout::initTestCase()
{
    initResources();
    QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.1"));
}

void TestFrmAbout::init()
{
    // Each test starts with scripted boxes and an empty log, so a box the form shows is recorded
    // instead of waiting for a click. Each test also gets a fresh temporary folder for tools and
    // markers.
    MessageBox::setScripted(true);
    MessageBox::clearShown();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFrmAbout::showsTitleVersionAndDescription()
{
    frmAbout about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About Tesk"));
    QCOMPARE(about.findChild<QLabel*>("lblVersion")->text(), QStringLiteral("Version 2.0.1"));
    QCOMPARE(about.findChild<QLabel*>("lblTitle")->text(), QStringLiteral("Vostral"));
    QCOMPARE(about.findChild<QLabel*>("lblDescription")->text(),
             QStringLiteral("This program allows the easy Backing up of your essential data onto Floppy or "
                            "other disk drive (such as ZIP or Network drives)"));
    QVERIFY(about.findChild<QLabel*>("lblDescription")->wordWrap());
    // The licence under which the program is given.
    QVERIFY(about.findChild<QLabel*>("lblLicence")
                ->text()
                .contains(QStringLiteral("GNU General Public License, version 3 or any later version")));
    QCOMPARE(about.findChild<QPushButton*>("cmdSysInfo")->text(), QStringLiteral("&System Info..."));
    QCOMPARE(about.findChild<QPushButton*>("cmdOK")->text(), QStringLiteral("&OK"));

    // Numbers are written in plain decimal.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.10.0"));
    frmAbout later;
    // The version is restored before the check, so the check passes only if the label took its
    // text when the form was built.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.1"));
    QCOMPARE(later.findChild<QLabel*>("lblVersion")->text(), QStringLiteral("Version 3.10.0"));
}

void TestFrmAbout::controlsShowTheirWholeText_data()
{
    // One row per font size.
    LayoutCheck::addFontSizes();
}

void TestFrmAbout::controlsShowTheirWholeText()
{
    QFETCH(double, points);
    const LayoutCheck::FontSize font(points);
    frmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Equal minimum and maximum sizes: the dialog cannot be resized.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    const QStringList problems = LayoutCheck::problems(&about);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    // The title is larger than the desktop's font and bold; the other texts are in the desktop's font.
    const QFont title = about.findChild<QLabel*>("lblTitle")->font();
    QVERIFY(title.bold());
    QVERIFY(title.pointSizeF() > QApplication::font().pointSizeF());
    QCOMPARE(about.findChild<QLabel*>("lblDescription")->font().pointSizeF(),
             QApplication::font().pointSizeF());

    // The logo stands left of the texts, the rule between the description and the buttons, and the
    // buttons one above the other at the right.
    auto* image = about.findChild<QWidget*>("Image1");
    auto* description = about.findChild<QWidget*>("lblDescription");
    auto* ok = about.findChild<QWidget*>("cmdOK");
    auto* sysInfo = about.findChild<QWidget*>("cmdSysInfo");
    // Each following check compares edges, so controls must not touch or overlap.
    QVERIFY(image->geometry().right() < description->geometry().left());
    auto* dark = about.findChild<LineShape*>("Line1(1)");
    auto* light = about.findChild<LineShape*>("Line1(0)");
    QVERIFY(dark && light);
    auto* licence = about.findChild<QWidget*>("lblLicence");
    QVERIFY(description->geometry().bottom() < licence->geometry().top());
    QVERIFY(licence->geometry().bottom() < dark->geometry().top());
    // The light line begins on the very next pixel row below the dark one, with no gap.
    QCOMPARE(light->geometry().top(), dark->geometry().bottom() + 1);
    QVERIFY(light->geometry().bottom() < ok->geometry().top());
    QVERIFY(ok->geometry().bottom() < sysInfo->geometry().top());
    QCOMPARE(ok->geometry().right(), sysInfo->geometry().right());
    // The rule spans more than three quarters of the dialog's width.
    QVERIFY(dark->width() > about.width() * 3 / 4);

    // The etched rule: a shadow line over a light one, in the colour scheme's own colours.
    QCOMPARE(dark->lineWidth(), 1);
    QCOMPARE(light->lineWidth(), 2);
    const QImage image2 = about.grab().toImage();
    const int x = dark->geometry().center().x();
    // One pixel from each line is read from the grabbed window: the dark line's top row, and the
    // light line's second row, since that line is two pixels thick.
    QCOMPARE(image2.pixel(x, dark->geometry().top()), about.palette().color(QPalette::Dark).rgb());
    QCOMPARE(image2.pixel(x, light->geometry().top() + 1), about.palette().color(QPalette::Light).rgb());
}

void TestFrmAbout::textsAreReadableOnDark()
{
    const DarkPalette::Scope dark;
    frmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    for (const char* name : {"lblTitle", "lblVersion", "lblDescription", "lblLicence"}) {
        auto* label = about.findChild<QLabel*>(QLatin1String(name));
        const QPalette p = label->palette();
        // Each label's own palette must give a contrast of at least 7 between its text and window
        // colours.
        QVERIFY2(DarkPalette::contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)) >= 7, name);
    }
    // Drawn: the description's letters are light on the dark window.
    auto* description = about.findChild<QLabel*>("lblDescription");
    const QImage image = description->grab().toImage();
    double brightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            brightest = std::max(brightest, DarkPalette::luminance(image.pixelColor(x, y)));
    // Any pixel brighter than 0.5 shows that light letters were actually drawn.
    QVERIFY2(brightest > 0.5, qPrintable(QString::number(brightest)));
    // The light line of the rule is no white stripe on dark.
    QVERIFY(DarkPalette::luminance(about.findChild<LineShape*>("Line1(0)")->colour()) < 0.5);
}

void TestFrmAbout::logoIsDrawn()
{
    // The logo resource is found only after initResources() has run.
    QVERIFY(QFile::exists(QStringLiteral(":/about/logo.svg")));
    frmAbout about;
    const QPixmap picture = about.findChild<QLabel*>("Image1")->pixmap();
    QVERIFY(!picture.isNull());
    const QImage image = picture.toImage();
    // The picture is not blank: it has more than one colour.
    QVERIFY(image.pixel(1, 1) != image.pixel(image.width() / 2, image.height() * 3 / 4));
}

void TestFrmAbout::enterAndEscapeClose_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("enter") << int(Qt::Key_Return);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter);
    QTest::newRow("escape") << int(Qt::Key_Escape);
}

void TestFrmAbout::enterAndEscapeClose()
{
    QFETCH(int, key);
    QWidget owner;
    owner.show();
    frmAbout about(&owner);
    bool pressed = false;
    // Runs once exec() has started its event loop. If the active modal is not the dialog, the
    // dialog is closed with -1 and pressed stays false, so the test fails instead of hanging.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != &about) {
            about.done(-1);
            return;
        }
        pressed = true;
        // The key goes to the focused control, as a real press would.
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key(key));
    });
    about.exec();
    QVERIFY(pressed);
    QVERIFY(!about.isVisible());
    // Closing by key must not raise any message box.
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestFrmAbout::getKeyValue_data()
{
    // Columns: the stored type code, the stored bytes, whether the value sits under another name,
    // the expected result, and the expected text afterwards.
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("value");

    QTest::newRow("string") << quint32(1) << QByteArray("C:\\Program Files\\msinfo32.exe") + '\0' << false
                            << true << QStringLiteral("C:\\Program Files\\msinfo32.exe");
    QTest::newRow("string without final NUL")
        << quint32(1) << QByteArray("abc") << false << true << QStringLiteral("abc");
    // 1023 letters and a NUL make 1024 bytes, which still succeed. One more letter (1107) fails,
    // and the value comes back empty.
    QTest::newRow("string filling the buffer")
        << quint32(1) << QByteArray(1023, 'x') + '\0' << false << true << QString(1023, 'x');
    QTest::newRow("string longer than the buffer")
        << quint32(1) << QByteArray(1024, 'x') + '\0' << false << false << QString();
    // Read as little-endian unsigned: 01 02 00 00 is 0x0201 = 513, 10 00 00 00 is 16, and 01 00 00
    // 80 is 0x80000001 = 2147483649.
    QTest::newRow("32-bit 01 02 00 00")
        << quint32(4) << QByteArray("\x01\x02\x00\x00", 4) << false << true << QStringLiteral("513");
    QTest::newRow("32-bit 10 00 00 00")
        << quint32(4) << QByteArray("\x10\x00\x00\x00", 4) << false << true << QStringLiteral("16");
    QTest::newRow("32-bit with high bit")
        << quint32(4) << QByteArray("\x01\x00\x00\x80", 4) << false << true << QStringLiteral("2147483649");
    QTest::newRow("32-bit zero") << quint32(4) << QByteArray(4, '\0') << false << true << QStringLiteral("0");
    // For a type that is neither text nor 32-bit, the lookup succeeds and leaves the value as it
    // was.
    QTest::newRow("other type keeps the value")
        << quint32(3) << QByteArray("\x01\x02", 2) << false << true << QStringLiteral("as it came");
    // A missing value fails and leaves the value empty.
    QTest::newRow("missing value") << quint32(1) << QByteArray() << true << false << QString();
}

void TestFrmAbout::getKeyValue()
{
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(bool, missing);
    QFETCH(bool, ok);
    QFETCH(QString, value);

    auto registry = std::make_shared<ScriptedRegistry>();
    // In the missing row the value is stored under "OTHER", so the key opens but PATH is not
    // found.
    registry->set(SysInfoKey, missing ? QStringLiteral("OTHER") : QStringLiteral("PATH"), type, data);
    frmAbout about;
    about.setRegistry(registry);

    // Preset, so the rows can tell a value left alone from one that was cleared.
    QString keyVal = QStringLiteral("as it came");
    QCOMPARE(about.GetKeyValue(Registry::LocalMachine, SysInfoKey, QStringLiteral("PATH"), keyVal), ok);
    QCOMPARE(keyVal, value);
    // Exactly one open per lookup, with this one access mask.
    QCOMPARE(registry->masks, QList<quint32>{0x2003F});
    QCOMPARE(registry->openKeys(), 0);
    // The key is closed after the query and the close is the last call, whatever the result.
    QCOMPARE(registry->log.last(), QStringLiteral("close"));
}

void TestFrmAbout::getKeyValueRaisesOnEmptyData()
{
    auto registry = std::make_shared<ScriptedRegistry>();
    registry->set(SysInfoKey, QStringLiteral("PATH"), Registry::String, QByteArray());
    frmAbout about;
    about.setRegistry(registry);
    QString keyVal;
    // Empty string data raises VostralError, and the key is still closed afterwards.
    QVERIFY_THROWS_EXCEPTION(
        VostralError, about.GetKeyValue(Registry::LocalMachine, SysInfoKey, QStringLiteral("PATH"), keyVal));
    QCOMPARE(registry->openKeys(), 0);

    // Nor does a missing key or a refused open leave anything open or anything in the value.
    auto refusing = std::make_shared<ScriptedRegistry>();
    refusing->setString(SysInfoKey, QStringLiteral("PATH"), QStringLiteral("/bin/true"));
    refusing->denyWriteRights = true;
    about.setRegistry(refusing);
    keyVal = QStringLiteral("old");
    // A refused open returns false and clears the value. A key that does not exist also returns
    // false. Neither opened a handle, so neither logs a close.
    QVERIFY(!about.GetKeyValue(Registry::LocalMachine, SysInfoKey, QStringLiteral("PATH"), keyVal));
    QCOMPARE(keyVal, QString());
    QVERIFY(!about.GetKeyValue(Registry::LocalMachine, QStringLiteral("SOFTWARE\\Nowhere"),
                               QStringLiteral("X"), keyVal));
    QVERIFY(!refusing->log.contains(QStringLiteral("close")));
}

void TestFrmAbout::launcherStartsTheProgramOfTheFirstValue()
{
    // The tool's folder and name both contain spaces.
    const QString marker = m_dir->filePath(QStringLiteral("first.started"));
    const QString tool = writeTool(m_dir->filePath(QStringLiteral("System Tools/sys info")), marker);
    const QString folder = m_dir->filePath(QStringLiteral("second"));
    writeTool(folder + QStringLiteral("/MSINFO32.EXE"), m_dir->filePath(QStringLiteral("second.started")));
    auto registry = std::make_shared<ScriptedRegistry>();
    registry->setString(SysInfoKey, QStringLiteral("PATH"), tool);
    registry->setString(LocationKey, QStringLiteral("MSINFO"), folder);

    frmAbout about;
    about.setRegistry(registry);
    about.findChild<QPushButton*>("cmdSysInfo")->click();

    // The tool runs as a separate process, so the marker is polled for until the timeout.
    QTRY_VERIFY(QFile::exists(marker));
    QVERIFY(MessageBox::shown().isEmpty());
    // A working first value means the second key is never opened.
    QVERIFY(!registry->log.contains(QStringLiteral("open ") + LocationKey));
}

void TestFrmAbout::launcherDoesNotTryTheSecondValueAfterAFailedStart()
{
    const QString folder = m_dir->filePath(QStringLiteral("second"));
    const QString secondMarker = m_dir->filePath(QStringLiteral("second.started"));
    writeTool(folder + QStringLiteral("/MSINFO32.EXE"), secondMarker);
    auto registry = std::make_shared<ScriptedRegistry>();
    // The first value names a file that does not exist.
    registry->setString(SysInfoKey, QStringLiteral("PATH"), m_dir->filePath(QStringLiteral("gone/msinfo32")));
    registry->setString(LocationKey, QStringLiteral("MSINFO"), folder);

    frmAbout about;
    about.setRegistry(registry);
    about.StartSysInfo();

    // A failed start shows one message, and the second key is not opened.
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(!registry->log.contains(QStringLiteral("open ") + LocationKey));
    // Gives a late start of the second tool time to write its marker before checking it is absent.
    QTest::qWait(100);
    QVERIFY(!QFile::exists(secondMarker));
}

void TestFrmAbout::launcherFindsTheToolInTheSecondValuesFolder()
{
    const QString folder = m_dir->filePath(QStringLiteral("Shared Tools/MSInfo"));
    const QString marker = m_dir->filePath(QStringLiteral("second.started"));
    writeTool(folder + QStringLiteral("/MSINFO32.EXE"), marker);
    auto registry = std::make_shared<ScriptedRegistry>();
    registry->setString(LocationKey, QStringLiteral("MSINFO"), folder);

    frmAbout about;
    about.setRegistry(registry);
    about.StartSysInfo();

    QTRY_VERIFY(QFile::exists(marker));
    QVERIFY(MessageBox::shown().isEmpty());
    // Every handle opened on the way to the second value was closed.
    QCOMPARE(registry->openKeys(), 0);
}

void TestFrmAbout::launcherShowsTheMessage_data()
{
    // Columns: how the PATH value is set up, what the MSINFO folder holds, and whether the second
    // key should be opened.
    QTest::addColumn<QString>("firstKind");
    QTest::addColumn<QString>("secondKind");
    QTest::addColumn<bool>("secondTried");

    QTest::newRow("both missing") << "missing"
                                  << "missing" << true;
    QTest::newRow("folder without the tool") << "missing"
                                             << "empty folder" << true;
    QTest::newRow("tool name is a folder") << "missing"
                                           << "folder named like the tool" << true;
    // Binary data or empty data in the first value stops the launch before the second key, even
    // though the second folder holds a working tool.
    QTest::newRow("first of another type") << "binary"
                                           << "tool" << false;
    QTest::newRow("first without data") << "empty data"
                                        << "tool" << false;
    // A refused open of the first key still moves on to the second, which is refused as well.
    QTest::newRow("write rights refused") << "refused"
                                          << "tool" << true;
}

void TestFrmAbout::launcherShowsTheMessage()
{
    QFETCH(QString, firstKind);
    QFETCH(QString, secondKind);
    QFETCH(bool, secondTried);

    auto registry = std::make_shared<ScriptedRegistry>();
    const QString folder = m_dir->filePath(QStringLiteral("second"));
    const QString marker = m_dir->filePath(QStringLiteral("second.started"));
    // The folder exists in every row, but it is registered only when secondKind is not "missing";
    // "empty folder" thus registers a folder without the tool.
    QDir().mkpath(folder);
    if (secondKind == QLatin1String("tool"))
        writeTool(folder + QStringLiteral("/MSINFO32.EXE"), marker);
    else if (secondKind == QLatin1String("folder named like the tool"))
        QDir().mkpath(folder + QStringLiteral("/MSINFO32.EXE"));
    if (secondKind != QLatin1String("missing"))
        registry->setString(LocationKey, QStringLiteral("MSINFO"), folder);

    if (firstKind == QLatin1String("binary"))
        registry->set(SysInfoKey, QStringLiteral("PATH"), Registry::Binary, QByteArray("/bin/true"));
    else if (firstKind == QLatin1String("empty data"))
        registry->set(SysInfoKey, QStringLiteral("PATH"), Registry::String, QByteArray());
    else if (firstKind == QLatin1String("refused")) {
        registry->setString(SysInfoKey, QStringLiteral("PATH"), QStringLiteral("/bin/true"));
        registry->denyWriteRights = true;
    }

    frmAbout about;
    about.setRegistry(registry);
    about.findChild<QPushButton*>("cmdSysInfo")->click();

    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown message = MessageBox::shown().constFirst();
    QCOMPARE(message.prompt, Unavailable);
    QCOMPARE(message.buttons, MessageBox::Buttons::Ok);
    QCOMPARE(message.icon, MessageBox::Icon::None);
    // An empty title means the box gets the default application title.
    QCOMPARE(message.title, QString());
    QCOMPARE(registry->log.contains(QStringLiteral("open ") + LocationKey), secondTried);
    QCOMPARE(registry->openKeys(), 0);
    // A short wait, so a started tool would have written its marker.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(marker));
}

void TestFrmAbout::launcherStartsTheDesktopToolOfTheSystemRegistry()
{
    // The system's registry here names the desktop's system-information program found on the search path.
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    const QString marker = m_dir->filePath(QStringLiteral("desktop.started"));
    writeTool(bin + QStringLiteral("/hardinfo"), marker);
    const QByteArray path = qgetenv("PATH");
    // PATH holds only the temporary bin folder during the click and is restored right after, so
    // the program must be looked up during the click.
    qputenv("PATH", QFile::encodeName(bin));

    frmAbout about;
    about.findChild<QPushButton*>("cmdSysInfo")->click();
    qputenv("PATH", path);

    QTRY_VERIFY(QFile::exists(marker));
    QVERIFY(MessageBox::shown().isEmpty());

    // With none installed, the message.
    qputenv("PATH", QFile::encodeName(m_dir->filePath(QStringLiteral("empty"))));
    about.StartSysInfo();
    qputenv("PATH", path);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().prompt, Unavailable);
}

QTEST_MAIN(TestFrmAbout)
#include "TestFrmAbout.moc"
