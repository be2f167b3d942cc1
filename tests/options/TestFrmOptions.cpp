// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeSystemctl.h"
#include "../common/LayoutCheck.h"
#include "../common/TestUtil.h"
#include "backup/BackupBatch.h"
#include "options/frmOptions.h"
#include "platform/DriveSource.h"
#include "platform/Platform.h"
#include "platform/VolumeIdentity.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"
#include "ui/DriveList.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

using SettingsStore::GetConfig;
using SettingsStore::SaveConfig;

namespace {

/// A drive list scripted by the test: a few volumes, one without a medium, one that fails otherwise.
class ScriptedDrives : public DriveSource
{
public:
    // Four drives, each as a pair of the text the list shows and the device text that resolve
    // matches against. Only the fourth pair differs, "/media/usb [STICK]" against "/media/usb",
    // which lets tests tell what the list shows from what Text3 and the store hold. The floppy is
    // listed but refused by resolve, so it stands for a drive without a medium.
    QList<Drive> drives() const override
    {
        return {{QStringLiteral("/"), QStringLiteral("/")},
                {QDir::homePath(), QDir::homePath()},
                {QStringLiteral("/media/floppy"), QStringLiteral("/media/floppy")},
                {QStringLiteral("/media/usb [STICK]"), QStringLiteral("/media/usb")}};
    }

    // Gives the drive behind a device text, or throws the error that loading the dialog would
    // report. The two refusals are checked before the listed drives, so "/media/floppy" is refused
    // even though drives() lists it. A DeviceUnavailable turns into the "Please place a disk" box
    // and PermissionDenied into a box with only its description, as the two load tests expect.
    Drive resolve(const QString& deviceText) const override
    {
        if (deviceText == QLatin1String("/media/floppy"))
            throw VostralError(ErrorNumber::DeviceUnavailable, QStringLiteral("Device unavailable"));
        if (deviceText == QLatin1String("/media/broken"))
            throw VostralError(ErrorNumber::PermissionDenied,
                               QStringLiteral("Permission denied: /media/broken"));
        // A folder of its own on some disk.
        if (deviceText.startsWith(QLatin1String("/srv/")))
            return {deviceText, deviceText};
        // Otherwise the text must equal a listed device exactly. A shown text such as "/media/usb
        // [STICK]" is not a device, so it does not match and falls through to the throw below.
        for (const Drive& drive : drives()) {
            if (drive.device == deviceText)
                return drive;
        }
        // Unknown device texts get the same DeviceUnavailable as the floppy, so they also show the
        // "Please place a disk" message.
        throw VostralError(ErrorNumber::DeviceUnavailable, QStringLiteral("Device unavailable"));
    }

    // The drive list starts on "/". That is why a device refused at load leaves the list on "/"
    // while Text3 keeps the refused text.
    QString currentDevice() const override { return QStringLiteral("/"); }
};

/// Volumes scripted by the test: a drive on each mount point given, whether its folder exists or not.
class ScriptedVolumes : public VolumeIdentity
{
public:
    // Keyed by mount point. Tests change an entry in place, for example its uuid, to stand for
    // another medium put into the same drive.
    QHash<QString, Volume> volumes;

    // Returns a volume whose mount point is the folder itself or one of its parents. The added
    // slash keeps "/media/usb" from claiming "/media/usbx". The search walks a hash, so if two
    // mount points both match, whichever the hash yields first is returned.
    std::optional<Volume> volumeOf(const QString& folder) const override
    {
        for (const Volume& volume : volumes)
            if (folder == volume.mountPoint || folder.startsWith(volume.mountPoint + QLatin1Char('/')))
                return volume;
        return std::nullopt;
    }
    // Matches only an exact mount point; a folder beneath one gives nullopt here, unlike volumeOf.
    std::optional<Volume> mountedAt(const QString& mountPoint) const override
    {
        return volumes.contains(mountPoint) ? std::optional(volumes.value(mountPoint)) : std::nullopt;
    }
};

// Finds a child widget by object name and type. A missing or mistyped control stops the whole test
// run through qFatal instead of failing one check, so a renamed control in the dialog shows up at
// once.
template <typename W> W* child(QWidget& parent, const char* name)
{
    W* widget = parent.findChild<W*>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// The text of a named line edit. Like child, it stops the run when no QLineEdit has that name.
QString text(QWidget& dialog, const char* name)
{
    return child<QLineEdit>(dialog, name)->text();
}

} // namespace

// Each test builds a fresh frmOptions over a settings file that init has removed, so a test sees
// only what it saved itself. Message boxes and file dialogs are scripted: they record what would
// have been shown or asked, and the file dialog answers with what setNextAnswer gave it.
class TestFrmOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void controlsShowTheirWholeText_data();
    void controlsShowTheirWholeText();
    void loadShowsTheStoredValues();
    void absentArchiverShowsTheDefaultProgramAndOkStoresIt();
    void absentBackupDeviceGivesTheDefaultAndOkStoresIt();
    void deviceWithoutMediumShowsMessageAndOkKeepsIt();
    void otherLoadErrorShowsItsDescription();
    void pickingADriveChangesOnlyTheDeviceText();
    void okKnowsTheDriveOfANewDevice();
    void folderChooserSetsAnyFolder_data();
    void folderChooserSetsAnyFolder();
    void emptyMountPointIsRefused();
    void browseButtons_data();
    void browseButtons();
    void okStoresAnyText_data();
    void okStoresAnyText();
    void enterStoresLikeOk();
    void closingWithoutOkStoresNothing_data();
    void closingWithoutOkStoresNothing();
    void modalDialogTakesOkFromTheUser();
    void overdueDaysAreLoadedAndStoredOnOk_data();
    void overdueDaysAreLoadedAndStoredOnOk();
    void batteryRuleIsLoadedAndStoredOnOk_data();
    void batteryRuleIsLoadedAndStoredOnOk();
    void historyIsLoadedAndStoredOnOk_data();
    void historyIsLoadedAndStoredOnOk();
    void historyNoteFollowsTheArchiver();
    void scheduleIsSetUpShownAndRemoved();
    void scheduleWithoutASessionShowsTheCronLine();
    void scheduleThatCannotBeSetUpKeepsTheDialogOpen();
};

// The check guards the removal of the settings file that init does before every test. It requires
// a home under the temporary folder, or a set XDG_CONFIG_HOME, before anything is removed. The
// scripted drives are installed once for the whole run. emptyMountPointIsRefused swaps them for
// the system's drives and puts them back at its end.
void TestFrmOptions::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
    QVERIFY2(QDir::homePath().startsWith(QDir::tempPath()) || qEnvironmentVariableIsSet("XDG_CONFIG_HOME"),
             "the test must run in its own home folder");
    DriveSource::install(std::make_shared<ScriptedDrives>());
    MessageBox::setScripted(true);
    FileDialog::setScripted(true);
}

// Removing the store file makes GetConfig return SettingsStore::Sentinel for every key a test has
// not saved. Clearing the recorded messages and file requests lets each test check size() on its
// own messages and requests only.
void TestFrmOptions::init()
{
    QFile::remove(SettingsStore::storeFilePath());
    MessageBox::setScripted(true);
    MessageBox::clearShown();
    FileDialog::setScripted(true);
    FileDialog::clearRequests();
}

// Uninstalls the scripted drive source, so it does not outlive the test case.
void TestFrmOptions::cleanupTestCase()
{
    DriveSource::install(nullptr);
}

// One row per font size that LayoutCheck adds; each row gives the "points" value that the test
// fetches.
void TestFrmOptions::controlsShowTheirWholeText_data()
{
    LayoutCheck::addFontSizes();
}

// The size at the desktop font is measured before FontSize changes the font, because
// problemsAtFontSize compares the dialog at the new font against that size. Equal minimum and
// maximum sizes mean the user cannot resize the frame.
void TestFrmOptions::controlsShowTheirWholeText()
{
    QFETCH(double, points);
    const QSize desktopSize = LayoutCheck::sizeAtDesktopFont<frmOptions>();
    const LayoutCheck::FontSize font(points);
    frmOptions dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vostral v2.0 Options"));
    // A fixed frame, as large as its font needs.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const QStringList problems = LayoutCheck::problemsAtFontSize(&dialog, font, desktopSize);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    // The expected caption of each named control. Labels also name their buddy box. Buttons carry
    // a null buddy, which is never looked up, because only the QLabel branch reads it.
    struct Control
    {
        const char* name;
        QString caption;
        const char* buddy;
    };
    const QList<Control> controls = {
        {"Label1", QStringLiteral("&Datafile"), "Text1"},
        {"Label2", QStringLiteral("&PKZIP"), "Text2"},
        {"Label3", QStringLiteral("&Backup Drive"), "Drive1"},
        {"btnData", QStringLiteral("..."), nullptr},
        {"btnPK", QStringLiteral("..."), nullptr},
        {"btnDevice", QStringLiteral("..."), nullptr},
        {"cmdCancel", QStringLiteral("&Cancel"), nullptr},
        {"cmdOK", QStringLiteral("&OK"), nullptr},
    };
    // Only labels and push buttons get their caption checked; child stops the run if any listed
    // name is missing. Labels must also be bold, at the application's point size, and point at the
    // named buddy box.
    for (const Control& control : controls) {
        QWidget* widget = child<QWidget>(dialog, control.name);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), control.caption);
            QVERIFY(label->font().bold());
            QCOMPARE(label->font().pointSizeF(), QApplication::font().pointSizeF());
            QCOMPARE(label->buddy(), child<QWidget>(dialog, control.buddy));
            // Each label stands left of its box, on the same line.
            QVERIFY(label->geometry().right() < label->buddy()->geometry().left());
            // The label's vertical centre must lie within its box's top and bottom, which is what
            // "on the same line" means here.
            QVERIFY(label->geometry().center().y() >= label->buddy()->geometry().top() &&
                    label->geometry().center().y() <= label->buddy()->geometry().bottom());
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), control.caption);
        }
    }
    // Text3 holds the device text behind the drive list. It can change only through the list or
    // the folder chooser, yet tests read it as the device that OK will store.
    QVERIFY(child<QLineEdit>(dialog, "Text3")->isHidden());
    QVERIFY(child<QLineEdit>(dialog, "Text3")->isReadOnly());
    // As the default button, OK is what Return presses in any box, as enterStoresLikeOk checks.
    QVERIFY(child<QPushButton>(dialog, "cmdOK")->isDefault());
}

void TestFrmOptions::loadShowsTheStoredValues()
{
    SaveConfig(QStringLiteral("Data"), QStringLiteral("/srv/catalogue/Backup.mdb"));
    SaveConfig(QStringLiteral("PKZip"), QStringLiteral("/opt/pk/PKZIP25.EXE"));
    SaveConfig(QStringLiteral("BackupDevice"), QStringLiteral("/media/usb"));
    // The raw bytes of the settings file are read before the dialog exists. Comparing them
    // afterwards shows that constructing the dialog writes nothing, not even the same values
    // again.
    const QByteArray before = [] {
        QFile file(SettingsStore::storeFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    frmOptions dialog;
    QCOMPARE(text(dialog, "Text1"), QStringLiteral("/srv/catalogue/Backup.mdb"));
    QCOMPARE(text(dialog, "Text2"), QStringLiteral("/opt/pk/PKZIP25.EXE"));
    QCOMPARE(text(dialog, "Text3"), QStringLiteral("/media/usb"));
    // The stored device "/media/usb" is shown in the list by its shown text, which comes from the
    // scripted drives' resolve.
    QCOMPARE(child<DriveList>(dialog, "Drive1")->drive(), QStringLiteral("/media/usb [STICK]"));
    QVERIFY(MessageBox::shown().isEmpty());

    // Loading stores nothing.
    QFile file(SettingsStore::storeFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

// With no PKZip saved, the box shows the default archiver worked out beside the test program. OK
// then stores it, so the absent key becomes a real value.
void TestFrmOptions::absentArchiverShowsTheDefaultProgramAndOkStoresIt()
{
    frmOptions dialog;
    // The program beside which the archiver lies is this one; the expected path is worked out apart.
    QCOMPARE(text(dialog, "Text2"), TestUtil::defaultArchiverBesideThisProgram());
    // GetConfig gives the Sentinel for an absent key. Comparing with it shows that the default was
    // only shown at load and not stored.
    QCOMPARE(GetConfig(QStringLiteral("PKZip")), SettingsStore::Sentinel);

    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(GetConfig(QStringLiteral("PKZip")), TestUtil::defaultArchiverBesideThisProgram());
    // Absent "Data" is shown, and stored, as the absent marker itself.
    QCOMPARE(GetConfig(QStringLiteral("Data")), SettingsStore::Sentinel);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// With no device saved, the platform default is shown in Text3 and selected in the list, with no
// message; OK stores it.
void TestFrmOptions::absentBackupDeviceGivesTheDefaultAndOkStoresIt()
{
    frmOptions dialog;
    QCOMPARE(text(dialog, "Text3"), Platform::defaultBackupDevice());
    QCOMPARE(child<DriveList>(dialog, "Drive1")->device(), Platform::defaultBackupDevice());
    QVERIFY(MessageBox::shown().isEmpty());

    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(GetConfig(QStringLiteral("BackupDevice")), Platform::defaultBackupDevice());
}

// The floppy's DeviceUnavailable from resolve becomes a single Information box that names the
// device. Loading does not stop at that point: the other boxes still hold their stored values.
void TestFrmOptions::deviceWithoutMediumShowsMessageAndOkKeepsIt()
{
    SaveConfig(QStringLiteral("Data"), QStringLiteral("/data/Backup.mdb"));
    SaveConfig(QStringLiteral("PKZip"), QStringLiteral("/bin/pk"));
    SaveConfig(QStringLiteral("BackupDevice"), QStringLiteral("/media/floppy"));

    frmOptions dialog;
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown message = MessageBox::shown().constFirst();
    QCOMPARE(message.prompt, QStringLiteral("Please place a disk in drive /media/floppy"));
    QCOMPARE(message.title, QStringLiteral("Information"));
    QCOMPARE(message.icon, MessageBox::Icon::Information);
    QCOMPARE(message.buttons, MessageBox::Buttons::Ok);

    // The boxes hold what was loaded before the failure; the list stays on the drive it started with.
    QCOMPARE(text(dialog, "Text1"), QStringLiteral("/data/Backup.mdb"));
    QCOMPARE(text(dialog, "Text2"), QStringLiteral("/bin/pk"));
    QCOMPARE(text(dialog, "Text3"), QStringLiteral("/media/floppy"));
    // The list stays on "/", the current device of ScriptedDrives, while Text3 keeps
    // "/media/floppy". OK therefore stores the floppy and not "/".
    QCOMPARE(child<DriveList>(dialog, "Drive1")->device(), QStringLiteral("/"));

    // open() shows the dialog without a blocking loop of its own, so the click below runs at once,
    // accepts and hides it.
    dialog.open();
    QVERIFY(dialog.isVisible());
    child<QPushButton>(dialog, "cmdOK")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(GetConfig(QStringLiteral("BackupDevice")), QStringLiteral("/media/floppy"));
}

// Any error other than a missing medium is shown with its own description, with no title and no
// icon, unlike the Information box for a missing disk.
void TestFrmOptions::otherLoadErrorShowsItsDescription()
{
    SaveConfig(QStringLiteral("BackupDevice"), QStringLiteral("/media/broken"));

    frmOptions dialog;
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown message = MessageBox::shown().constFirst();
    QCOMPARE(message.prompt, QStringLiteral("Permission denied: /media/broken"));
    QCOMPARE(message.title, QString());
    QCOMPARE(message.icon, MessageBox::Icon::None);
    QCOMPARE(text(dialog, "Text3"), QStringLiteral("/media/broken"));
}

// Choosing a list entry puts that drive's device text into Text3. Choosing the floppy here gives
// no message, although loading the same device does.
void TestFrmOptions::pickingADriveChangesOnlyTheDeviceText()
{
    SaveConfig(QStringLiteral("Data"), QStringLiteral("/data/Backup.mdb"));
    SaveConfig(QStringLiteral("PKZip"), QStringLiteral("/bin/pk"));
    SaveConfig(QStringLiteral("BackupDevice"), QStringLiteral("/"));

    frmOptions dialog;
    auto* drives = child<DriveList>(dialog, "Drive1");
    drives->setCurrentIndex(drives->findText(QStringLiteral("/media/usb [STICK]")));
    QCOMPARE(text(dialog, "Text3"), QStringLiteral("/media/usb"));

    // A drive without a medium is taken as it is; nothing is said.
    drives->setCurrentIndex(drives->findText(QStringLiteral("/media/floppy")));
    QCOMPARE(text(dialog, "Text3"), QStringLiteral("/media/floppy"));
    QVERIFY(MessageBox::shown().isEmpty());

    QCOMPARE(text(dialog, "Text1"), QStringLiteral("/data/Backup.mdb"));
    QCOMPARE(text(dialog, "Text2"), QStringLiteral("/bin/pk"));
    // Nothing reaches the store before OK; the device saved at the start is still there.
    QCOMPARE(GetConfig(QStringLiteral("BackupDevice")), QStringLiteral("/"));
}

// With a scripted volume on "/media/usb", OK stores the uuid, label and mount point of the chosen
// device's volume under three keys. The scope guard uninstalls the volumes at scope exit, which
// also happens when a failed check returns early.
void TestFrmOptions::okKnowsTheDriveOfANewDevice()
{
    auto volumes = std::make_shared<ScriptedVolumes>();
    VolumeIdentity::install(volumes);
    const auto uninstall = qScopeGuard([] { VolumeIdentity::install(nullptr); });
    volumes->volumes.insert(
        QStringLiteral("/media/usb"),
        {QStringLiteral("/media/usb"), QStringLiteral("1234-ABCD"), QStringLiteral("STICK")});
    SaveConfig(QStringLiteral("BackupDevice"), QStringLiteral("/"));
    // Each call builds a fresh dialog, so it loads whatever the previous OK stored. An empty drive
    // picks nothing and presses OK on the device that was loaded.
    const auto pickAndOk = [](const QString& drive) {
        frmOptions dialog;
        auto* drives = child<DriveList>(dialog, "Drive1");
        if (!drive.isEmpty())
            drives->setCurrentIndex(drives->findText(drive));
        child<QPushButton>(dialog, "cmdOK")->click();
    };
    const auto stored = [] {
        return QStringList{GetConfig(QStringLiteral("BackupDeviceVolume")),
                           GetConfig(QStringLiteral("BackupDeviceLabel")),
                           GetConfig(QStringLiteral("BackupDeviceMount"))};
    };

    pickAndOk(QStringLiteral("/media/usb [STICK]"));
    QCOMPARE(stored(), (QStringList{"1234-ABCD", "STICK", "/media/usb"}));
    // The device unchanged keeps its drive, whichever drive is in it when OK is pressed.
    volumes->volumes[QStringLiteral("/media/usb")].uuid = QStringLiteral("9999-0000");
    pickAndOk(QString());
    QCOMPARE(stored(), (QStringList{"1234-ABCD", "STICK", "/media/usb"}));
    // A device on no drive of its own forgets it.
    pickAndOk(QStringLiteral("/"));
    QCOMPARE(stored(), (QStringList{"", "", ""}));
    QVERIFY(MessageBox::shown().isEmpty());
}

// chosen is what the scripted folder chooser returns. device is the text that Text3 and the list
// must hold afterwards, and that OK must store.
void TestFrmOptions::folderChooserSetsAnyFolder_data()
{
    QTest::addColumn<QString>("chosen"); // empty: the chooser is cancelled
    QTest::addColumn<QString>("device");
    QTest::newRow("a folder of its own") << "/srv/backups"
                                         << "/srv/backups";
    QTest::newRow("a mounted volume") << "/media/usb"
                                      << "/media/usb";
    QTest::newRow("cancelled") << ""
                               << "/";
}

// "/srv/backups" resolves through the "/srv/" branch of ScriptedDrives and "/media/usb" through
// the listed drives. In the cancelled row, "/" simply stays.
void TestFrmOptions::folderChooserSetsAnyFolder()
{
    QFETCH(QString, chosen);
    QFETCH(QString, device);
    SaveConfig(QStringLiteral("BackupDevice"), QStringLiteral("/"));
    frmOptions dialog;
    // An empty chosen becomes nullopt, which the scripted chooser answers as a cancel.
    FileDialog::setNextAnswer(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen));
    child<QPushButton>(dialog, "btnDevice")->click();

    QCOMPARE(FileDialog::requests().size(), 1);
    const FileDialog::Request request = FileDialog::requests().constFirst();
    QCOMPARE(request.kind, FileDialog::Kind::Folder);
    QCOMPARE(request.title, QStringLiteral("Select Backup Folder"));
    // The chooser opens on the current device text, here the "/" saved above.
    QCOMPARE(request.initialFileName, QStringLiteral("/"));
    QCOMPARE(text(dialog, "Text3"), device);
    QCOMPARE(child<DriveList>(dialog, "Drive1")->device(), device);
    QVERIFY(MessageBox::shown().isEmpty());
    // Nothing is stored before OK.
    QCOMPARE(GetConfig(QStringLiteral("BackupDevice")), QStringLiteral("/"));
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(GetConfig(QStringLiteral("BackupDevice")), device);
}

// Uses the real system drive source over a temporary fstab. The mount point exists as a folder but
// has nothing mounted on it, so choosing it is refused with the missing-disk message.
void TestFrmOptions::emptyMountPointIsRefused()
{
    // The system's own drives, over a mount table that names a mount point with nothing mounted on it.
    QTemporaryDir system;
    QVERIFY(system.isValid());
    const QString mountPoint = system.filePath(QStringLiteral("mnt/usb"));
    QVERIFY(QDir().mkpath(mountPoint));
    const QString table = system.filePath(QStringLiteral("fstab"));
    QFile file(table);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One fstab line: device /dev/sdb1 on the temporary folder, type vfat, with noauto and user
    // options and zero in the dump and pass fields.
    file.write(QStringLiteral("/dev/sdb1 %1 vfat noauto,user 0 0\n").arg(mountPoint).toUtf8());
    file.close();
    // Replaces ScriptedDrives with the system's own drives, reading only the temporary table. The
    // end of the test installs the scripted drives again.
    DriveSource::install(DriveSource::system({table, {}}));
    // Cleaned so that it compares exactly with the device text the dialog keeps in Text3.
    const QString home = QDir::cleanPath(QDir::homePath());
    SaveConfig(QStringLiteral("BackupDevice"), home);

    frmOptions dialog;
    QVERIFY(MessageBox::shown().isEmpty());
    dialog.show();
    // The chooser answers in native separators, and the refusal message quotes the folder in the
    // same form.
    FileDialog::setNextAnswer(QDir::toNativeSeparators(mountPoint));
    child<QPushButton>(dialog, "btnDevice")->click();
    // The same message as for a drive without a disk; the device stays what it was.
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown message = MessageBox::shown().constFirst();
    QCOMPARE(message.prompt,
             QStringLiteral("Please place a disk in drive ") + QDir::toNativeSeparators(mountPoint));
    QCOMPARE(message.title, QStringLiteral("Information"));
    QCOMPARE(message.icon, MessageBox::Icon::Information);
    QCOMPARE(text(dialog, "Text3"), home);

    // A folder beside it is any folder and is taken.
    const QString beside = system.filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(beside));
    FileDialog::setNextAnswer(QDir::toNativeSeparators(beside));
    child<QPushButton>(dialog, "btnDevice")->click();
    // Still one message: the ordinary folder beside the mount point is taken without a word.
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(text(dialog, "Text3"), beside);
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(GetConfig(QStringLiteral("BackupDevice")), beside);

    // Stored on the empty mount point, the device is refused as the dialog loads.
    SaveConfig(QStringLiteral("BackupDevice"), mountPoint);
    MessageBox::clearShown();
    frmOptions again;
    // Here the refusal comes from the constructor, and its message quotes the stored text as it
    // was saved.
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().prompt,
             QStringLiteral("Please place a disk in drive ") + mountPoint);
    // Puts back the scripted drives that the other tests expect.
    DriveSource::install(std::make_shared<ScriptedDrives>());
}

// Each browse button goes with its box, its chooser title and its filter: the datafile chooser
// filters on "Backup.mdb" and the archiver chooser on the platform's archiver filter. The cancel
// rows check that the box keeps its text.
void TestFrmOptions::browseButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("cancel");

    const QString data = QStringLiteral("Select Datafile Location");
    const QString pk = QStringLiteral("Select PKZIP Location");
    QTest::newRow("datafile chosen") << "btnData"
                                     << "Text1" << data << "Backup.mdb" << false;
    QTest::newRow("datafile cancelled") << "btnData"
                                        << "Text1" << data << "Backup.mdb" << true;
    QTest::newRow("archiver chosen") << "btnPK"
                                     << "Text2" << pk << Platform::archiverFileFilter() << false;
    QTest::newRow("archiver cancelled") << "btnPK"
                                        << "Text2" << pk << Platform::archiverFileFilter() << true;
}

// The chooser opens on the box's current text. A chosen file replaces only that box, and neither
// key in the store changes before OK.
void TestFrmOptions::browseButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(bool, cancel);

    SaveConfig(QStringLiteral("Data"), QStringLiteral("/old/Backup.mdb"));
    SaveConfig(QStringLiteral("PKZip"), QStringLiteral("/old/PKZIP25.EXE"));
    frmOptions dialog;
    auto* edit = child<QLineEdit>(dialog, box.toLatin1().constData());
    const QString before = edit->text();
    const QString chosen = QStringLiteral("/new place/chosen file");
    FileDialog::setNextAnswer(cancel ? std::nullopt : std::optional<QString>(chosen));

    child<QPushButton>(dialog, button.toLatin1().constData())->click();

    QCOMPARE(FileDialog::requests().size(), 1);
    const FileDialog::Request request = FileDialog::requests().constFirst();
    QCOMPARE(request.title, title);
    QCOMPARE(request.filter, filter);
    QCOMPARE(request.initialFileName, before);
    QCOMPARE(edit->text(), cancel ? before : chosen);
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(GetConfig(QStringLiteral("Data")), QStringLiteral("/old/Backup.mdb"));
    QCOMPARE(GetConfig(QStringLiteral("PKZip")), QStringLiteral("/old/PKZIP25.EXE"));
}

// OK stores the boxes' text as typed: empty text, the literal "#Error#", which the data elsewhere
// uses for a key that was never stored, and blanks at both ends, with no trimming.
void TestFrmOptions::okStoresAnyText_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QString();
    QTest::newRow("absent marker") << QStringLiteral("#Error#");
    QTest::newRow("blanks kept") << QStringLiteral("  C:\\Program Files\\PK  ");
}

void TestFrmOptions::okStoresAnyText()
{
    QFETCH(QString, value);
    frmOptions dialog;
    child<QLineEdit>(dialog, "Text1")->setText(value);
    child<QLineEdit>(dialog, "Text2")->setText(value);
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(GetConfig(QStringLiteral("Data")), value);
    QCOMPARE(GetConfig(QStringLiteral("PKZip")), value);
}

// Return in the focused box presses the default OK, which stores the typed text and closes the
// dialog.
void TestFrmOptions::enterStoresLikeOk()
{
    frmOptions dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* data = child<QLineEdit>(dialog, "Text1");
    data->setFocus();
    data->setText(QStringLiteral("/typed/Backup.mdb"));
    QTest::keyClick(data, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(GetConfig(QStringLiteral("Data")), QStringLiteral("/typed/Backup.mdb"));
}

void TestFrmOptions::closingWithoutOkStoresNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("escape") << "escape";
    QTest::newRow("close box") << "close";
}

// All three ways end Rejected and leave no settings file at all. The drive pick and the edited
// boxes wrote nothing before the dialog closed.
void TestFrmOptions::closingWithoutOkStoresNothing()
{
    QFETCH(QString, how);
    frmOptions dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    child<QLineEdit>(dialog, "Text1")->setText(QStringLiteral("/edited/Backup.mdb"));
    child<QLineEdit>(dialog, "Text2")->setText(QStringLiteral("/edited/pk"));
    auto* drives = child<DriveList>(dialog, "Drive1");
    drives->setCurrentIndex(drives->findText(QStringLiteral("/media/usb [STICK]")));

    if (how == QLatin1String("cancel"))
        child<QPushButton>(dialog, "cmdCancel")->click();
    else if (how == QLatin1String("escape"))
        QTest::keyClick(child<QLineEdit>(dialog, "Text1"), Qt::Key_Escape);
    else
        QVERIFY(dialog.close());

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!QFile::exists(SettingsStore::storeFilePath()));
}

// stored "" means the key is not saved and 7 is shown. Unreadable text such as "soon" also shows
// 7. Setting 0 must store "0", so the box's range reaches zero.
void TestFrmOptions::overdueDaysAreLoadedAndStoredOnOk_data()
{
    QTest::addColumn<QString>("stored"); // empty: not stored
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("set");
    QTest::addColumn<bool>("ok");

    QTest::newRow("default, OK") << "" << 7 << 14 << true;
    QTest::newRow("stored, OK") << "30" << 30 << 0 << true;
    QTest::newRow("stored, Cancel") << "30" << 30 << 3 << false;
    QTest::newRow("unreadable, OK") << "soon" << 7 << 7 << true;
}

void TestFrmOptions::overdueDaysAreLoadedAndStoredOnOk()
{
    QFETCH(QString, stored);
    QFETCH(int, shown);
    QFETCH(int, set);
    QFETCH(bool, ok);
    if (!stored.isEmpty())
        SaveConfig(QStringLiteral("OverdueDays"), stored);
    frmOptions dialog;
    auto* days = child<QSpinBox>(dialog, "spnOverdueDays");
    QCOMPARE(days->value(), shown);
    // A screen reader names the box by the label whose buddy it is.
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [days](const QLabel* label) {
        return label->buddy() == days &&
               label->text() == QStringLiteral("&Warn when an item has not been backed up for");
    }));
    days->setValue(set);
    child<QPushButton>(dialog, ok ? "cmdOK" : "cmdCancel")->click();
    // After Cancel the key keeps what was saved, "30" in the one Cancel row.
    QCOMPARE(GetConfig(QStringLiteral("OverdueDays")), ok ? QString::number(set) : stored);
}

void TestFrmOptions::batteryRuleIsLoadedAndStoredOnOk_data()
{
    // Each row gives the rule and minimum that were saved, what the dialog shows, what the test
    // sets, and whether OK is pressed. The unreadable "on" and "half" load as off with 30, which
    // OK then writes as "0" and "30".
    QTest::addColumn<QStringList>("stored"); // rule and minimum; empty: not stored
    QTest::addColumn<bool>("shownOn");
    QTest::addColumn<int>("shownMinimum");
    QTest::addColumn<bool>("setOn");
    QTest::addColumn<int>("setMinimum");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("saved"); // "#Error#": not stored

    const QStringList none{"#Error#", "#Error#"};
    QTest::newRow("off by default, OK")
        << QStringList{} << false << 30 << false << 30 << true << QStringList{"0", "30"};
    QTest::newRow("turned on, OK") << QStringList{} << false << 30 << true << 20 << true
                                   << QStringList{"1", "20"};
    QTest::newRow("turned on, Cancel") << QStringList{} << false << 30 << true << 20 << false << none;
    QTest::newRow("stored, turned off, OK")
        << QStringList{"1", "45"} << true << 45 << false << 45 << true << QStringList{"0", "45"};
    QTest::newRow("stored, Cancel") << QStringList{"1", "45"} << true << 45 << false << 10 << false
                                    << QStringList{"1", "45"};
    QTest::newRow("unreadable, OK") << QStringList{"on", "half"} << false << 30 << false << 30 << true
                                    << QStringList{"0", "30"};
}

// The minimum box is enabled only while the rule is checked, both at load and after toggling. Its
// value is still set while it is disabled, and OK stores it either way: the "stored, turned off,
// OK" row saves "0" and "45".
void TestFrmOptions::batteryRuleIsLoadedAndStoredOnOk()
{
    QFETCH(QStringList, stored);
    QFETCH(bool, shownOn);
    QFETCH(int, shownMinimum);
    QFETCH(bool, setOn);
    QFETCH(int, setMinimum);
    QFETCH(bool, ok);
    QFETCH(QStringList, saved);
    if (!stored.isEmpty()) {
        SaveConfig(QStringLiteral("BatteryRule"), stored.at(0));
        SaveConfig(QStringLiteral("BatteryMinimum"), stored.at(1));
    }
    frmOptions dialog;
    auto* rule = child<QCheckBox>(dialog, "chkBatteryRule");
    auto* minimum = child<QSpinBox>(dialog, "spnBatteryMinimum");
    QCOMPARE(rule->text(), QStringLiteral("Do not run scheduled backups on b&attery"));
    QCOMPARE(rule->isChecked(), shownOn);
    QCOMPARE(minimum->value(), shownMinimum);
    QCOMPARE(minimum->suffix(), QStringLiteral(" %"));
    // The charge counts only while the rule is on.
    QCOMPARE(minimum->isEnabled(), shownOn);
    // A screen reader names the box by the label whose buddy it is.
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [minimum](const QLabel* label) {
        return label->buddy() == minimum && label->text() == QStringLiteral("be&low");
    }));
    rule->setChecked(setOn);
    QCOMPARE(minimum->isEnabled(), setOn);
    minimum->setValue(setMinimum);
    child<QPushButton>(dialog, ok ? "cmdOK" : "cmdCancel")->click();
    QCOMPARE(
        (QStringList{GetConfig(QStringLiteral("BatteryRule")), GetConfig(QStringLiteral("BatteryMinimum"))}),
        saved);
}

// "some" stores "7,30,26,24", matching its accessible name: every run for 7 days, one a day for 30
// days, one a week for 26 weeks, about six months, and one a month for 24 months, two years. A
// VerifyEveryWeeks of "0" means verify is off, and the weeks box then shows 4. A stored 99 is held
// to the box's maximum of 52.
void TestFrmOptions::historyIsLoadedAndStoredOnOk_data()
{
    QTest::addColumn<QStringList>("stored"); // KeepHistory and VerifyEveryWeeks; empty: not stored
    QTest::addColumn<QString>("shown");      // the choice shown: "some", "all" or "asSet"
    QTest::addColumn<bool>("shownVerify");
    QTest::addColumn<int>("shownWeeks");
    QTest::addColumn<QString>("set"); // the choice made; empty: none
    QTest::addColumn<bool>("setVerify");
    QTest::addColumn<int>("setWeeks");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("saved"); // "#Error#": not stored

    const QStringList none{"#Error#", "#Error#"};
    QTest::newRow("defaults, OK") << QStringList{} << "some" << true << 4 << "" << true << 4 << true
                                  << QStringList{"7,30,26,24", "4"};
    QTest::newRow("every run, no verify, OK")
        << QStringList{} << "some" << true << 4 << "all" << false << 4 << true << QStringList{"all", "0"};
    QTest::newRow("every 12 weeks, Cancel")
        << QStringList{} << "some" << true << 4 << "all" << true << 12 << false << none;
    QTest::newRow("stored every run, back to some, OK")
        << QStringList{"all", "8"} << "all" << true << 8 << "some" << true << 8 << true
        << QStringList{"7,30,26,24", "8"};
    // Turned off, the box keeps the default to offer when it is turned on again.
    QTest::newRow("stored off, OK") << QStringList{"all", "0"} << "all" << false << 4 << "" << false << 4
                                    << true << QStringList{"all", "0"};
    QTest::newRow("stored off, turned on, OK") << QStringList{"all", "0"} << "all" << false << 4 << "" << true
                                               << 2 << true << QStringList{"all", "2"};
    // A policy set by hand is offered as it is, and OK keeps it.
    QTest::newRow("set by hand, OK") << QStringList{"3,10,4,12", "52"} << "asSet" << true << 52 << "" << true
                                     << 52 << true << QStringList{"3,10,4,12", "52"};
    QTest::newRow("set by hand, replaced, OK") << QStringList{"3,10,4,12", "52"} << "asSet" << true << 52
                                               << "all" << true << 52 << true << QStringList{"all", "52"};
    QTest::newRow("unreadable, OK") << QStringList{"forever", "often"} << "some" << true << 4 << "" << true
                                    << 4 << true << QStringList{"7,30,26,24", "4"};
    QTest::newRow("too many weeks, OK") << QStringList{"all", "99"} << "all" << true << 52 << "" << true << 52
                                        << true << QStringList{"all", "52"};
}

// The three history choices are kept under the names the data uses. "asSet" is shown only for a
// stored policy that is neither "some" nor "all", and its caption quotes that policy. Turning
// verify off stores "0" whatever the weeks box holds.
void TestFrmOptions::historyIsLoadedAndStoredOnOk()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, shown);
    QFETCH(bool, shownVerify);
    QFETCH(int, shownWeeks);
    QFETCH(QString, set);
    QFETCH(bool, setVerify);
    QFETCH(int, setWeeks);
    QFETCH(bool, ok);
    QFETCH(QStringList, saved);
    if (!stored.isEmpty()) {
        SaveConfig(QStringLiteral("KeepHistory"), stored.at(0));
        SaveConfig(QStringLiteral("VerifyEveryWeeks"), stored.at(1));
    }
    frmOptions dialog;
    const QHash<QString, QRadioButton*> choices{{"some", child<QRadioButton>(dialog, "optKeepSome")},
                                                {"all", child<QRadioButton>(dialog, "optKeepAll")},
                                                {"asSet", child<QRadioButton>(dialog, "optKeepAsSet")}};
    auto* verify = child<QCheckBox>(dialog, "chkVerifySchedule");
    auto* weeks = child<QSpinBox>(dialog, "spnVerifyWeeks");
    QCOMPARE(
        choices["some"]->accessibleName(),
        QStringLiteral("Keep every run of the last 7 days, one a day for 30 days, one a week for 6 months "
                       "and one a month for 2 years"));
    QCOMPARE(choices["all"]->text(), QStringLiteral("Keep e&very run"));
    QCOMPARE(verify->text(), QStringLiteral("Verify each archive after a backup &every"));
    QCOMPARE(weeks->minimum(), 1);
    QCOMPARE(weeks->maximum(), 52);
    // Exactly one choice is checked at load: the one named by "shown".
    for (auto choice = choices.cbegin(); choice != choices.cend(); ++choice)
        QCOMPARE(choice.value()->isChecked(), choice.key() == shown);
    // Only a policy set by hand is offered besides the two.
    QCOMPARE(choices["asSet"]->isHidden(), shown != QLatin1String("asSet"));
    if (shown == QLatin1String("asSet"))
        QCOMPARE(choices["asSet"]->text(), QStringLiteral("Keep as set: %1").arg(stored.at(0)));
    QCOMPARE(verify->isChecked(), shownVerify);
    QCOMPARE(weeks->value(), shownWeeks);
    QCOMPARE(weeks->isEnabled(), shownVerify);
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [weeks](const QLabel* label) {
        return label->buddy() == weeks && label->text() == QStringLiteral("weeks");
    }));
    QVERIFY(!weeks->accessibleName().isEmpty());

    // Checking one choice unchecks the others, the hidden "asSet" included. In the "set by hand,
    // replaced" row, "all" replaces the hand-set policy when OK is pressed.
    if (!set.isEmpty())
        choices[set]->setChecked(true);
    // One choice of them: the others go off.
    for (auto choice = choices.cbegin(); choice != choices.cend(); ++choice)
        QCOMPARE(choice.value()->isChecked(), choice.key() == (set.isEmpty() ? shown : set));
    verify->setChecked(setVerify);
    QCOMPARE(weeks->isEnabled(), setVerify);
    weeks->setValue(setWeeks);
    child<QPushButton>(dialog, ok ? "cmdOK" : "cmdCancel")->click();
    QCOMPARE((QStringList{GetConfig(QStringLiteral("KeepHistory")),
                          GetConfig(QStringLiteral("VerifyEveryWeeks"))}),
             saved);
}

// The note follows Text2 as it is typed, before any OK. It shows for "/usr/local/bin/pkzip25" and
// hides again for a vostral-zip in a folder other than the default one.
void TestFrmOptions::historyNoteFollowsTheArchiver()
{
    // Only Vostral's own archiver keeps earlier versions; the note says so while the box names another.
    frmOptions dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* note = child<QLabel>(dialog, "lblHistoryNote");
    auto* archiver = child<QLineEdit>(dialog, "Text2");
    QCOMPARE(archiver->text(), Platform::defaultArchiverPath());
    QVERIFY(!note->isVisible());
    // Tab meets the choice of history once; the arrow keys go from one to the other.
    auto* some = child<QRadioButton>(dialog, "optKeepSome");
    some->setFocus();
    // Down arrow takes focus from optKeepSome to optKeepAll, the next choice in the group.
    QTest::keyClick(some, Qt::Key_Down);
    QCOMPARE(dialog.focusWidget(), child<QRadioButton>(dialog, "optKeepAll"));
    archiver->setText(QStringLiteral("/usr/local/bin/pkzip25"));
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(),
             QStringLiteral("Your own archiver keeps only the newest state: earlier versions are "
                            "kept by Vostral's own archiver only."));
    QVERIFY(note->wordWrap());
    // Wherever vostral-zip is installed.
    archiver->setText(QStringLiteral("/opt/vostral/bin/vostral-zip"));
    QVERIFY(!note->isVisible());
    // Saved before the two dialogs below are built, so they show the note as soon as they load,
    // with no typing.
    SaveConfig(QStringLiteral("PKZip"), QStringLiteral("/usr/bin/zip"));
    for (const double points : {0.0, 24.0}) {
        const LayoutCheck::FontSize font(points);
        frmOptions other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(child<QLabel>(other, "lblHistoryNote")->isVisible());
        // The note is read whole, at the desktop's font and at a large one.
        const QStringList problems = LayoutCheck::problems(&other);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
}

// exec() runs a blocking loop of its own, and the zero-delay timer fires inside it. The timer
// finds the dialog as the active modal widget, types into Text2 and presses OK. If no modal
// frmOptions is found, it rejects, so exec returns and the comparison fails instead of the test
// hanging.
void TestFrmOptions::modalDialogTakesOkFromTheUser()
{
    QWidget owner;
    owner.show();
    frmOptions dialog(&owner);
    bool acted = false;
    QTimer::singleShot(0, [&] {
        auto* modal = qobject_cast<frmOptions*>(QApplication::activeModalWidget());
        if (!modal) {
            dialog.reject();
            return;
        }
        acted = true;
        auto* archiver = child<QLineEdit>(*modal, "Text2");
        // Selecting all first makes the typed path replace the default archiver path instead of
        // being inserted into it.
        archiver->selectAll();
        QTest::keyClicks(archiver, QStringLiteral("/usr/local/bin/zip"));
        child<QPushButton>(*modal, "cmdOK")->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(acted);
    QCOMPARE(GetConfig(QStringLiteral("PKZip")), QStringLiteral("/usr/local/bin/zip"));
}

// Expands to the test program's main(). The moc include is needed because the Q_OBJECT class is
// defined in this .cpp file. The schedule tests defined below are slots declared in the class, so
// they run too.
QTEST_MAIN(TestFrmOptions)
#include "TestFrmOptions.moc"

namespace {

// Reads one unit file from the scheduler's unit folder. A missing file gives an empty string, so
// contains() checks on it simply fail.
QString unitText(const QString& name)
{
    QFile file(UserScheduler::unitFolder() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// when is the row of cboScheduleWhen: 0 shows "Off", 1 gives the daily crontab line "30 2 * * *"
// and 2 shows "Weekly". day starts at 1 and becomes row day-1, so day 5 is shown as Friday. items
// is chosen by its shown text.
void chooseSchedule(frmOptions& dialog, int when, int day, QTime time, const QString& items)
{
    dialog.cboScheduleWhen->setCurrentIndex(when);
    dialog.cboScheduleDay->setCurrentIndex(day - 1);
    dialog.tmeScheduleTime->setTime(time);
    dialog.cboScheduleItems->setCurrentIndex(dialog.cboScheduleItems->findText(items));
}

} // namespace

// A weekly Friday 18:05 schedule for the group "Office" writes the backup timer and service and
// the overdue check's units, and enables both timers. The dialog's second argument is the list of
// groups it offers.
void TestFrmOptions::scheduleIsSetUpShownAndRemoved()
{
    FakeSystemctl systemctl;
    // Makes the units' ExecStart name "/usr/bin/vostral" rather than this test program. It is set
    // back to empty at the end.
    BackupBatch::setProgram(QStringLiteral("/usr/bin/vostral"));
    {
        frmOptions dialog(nullptr, {QStringLiteral("Home"), QStringLiteral("Office")});
        dialog.show();
        QCOMPARE(dialog.cboScheduleWhen->currentText(), QStringLiteral("Off"));
        // While the schedule is "Off", the time and items controls are disabled.
        QVERIFY(!dialog.tmeScheduleTime->isEnabled() && !dialog.cboScheduleItems->isEnabled());
        chooseSchedule(dialog, 2, 5, QTime(18, 5), QStringLiteral("Office"));
        QVERIFY(dialog.cboScheduleDay->isEnabled() && dialog.tmeScheduleTime->isEnabled());
        QVERIFY2(dialog.lblScheduleNote->text().contains(QStringLiteral("every Friday at 18:05")) &&
                     dialog.lblScheduleNote->text().contains(QStringLiteral("made up")),
                 qPrintable(dialog.lblScheduleNote->text()));
        child<QPushButton>(dialog, "cmdOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).prompt));
    // A calendar expression in the systemd timer format: weekday, then any year, month and day,
    // then the time with seconds.
    QVERIFY(unitText(QStringLiteral("vostral-backup.timer"))
                .contains(QStringLiteral("\nOnCalendar=Fri *-*-* 18:05:00\n")));
    QVERIFY(unitText(QStringLiteral("vostral-backup.service"))
                .contains(QStringLiteral(
                    "ExecStart=\"/usr/bin/vostral\" \"--backup-group=Office\" \"--scheduled\"\n")));
    // The daily check for overdue items goes beside the schedule.
    QVERIFY(unitText(QStringLiteral("vostral-check.service"))
                .contains(QStringLiteral("ExecStart=\"/usr/bin/vostral\" \"--check-overdue\"\n")));
    const QStringList made = systemctl.calls();
    // Each expected systemctl call ends with this text, which names the four units.
    const QString units = QStringLiteral(
        " | vostral-backup.service vostral-backup.timer vostral-check.service vostral-check.timer");
    QVERIFY2(made.contains(QStringLiteral("--user enable --now vostral-backup.timer") + units) &&
                 made.contains(QStringLiteral("--user enable --now vostral-check.timer") + units),
             qPrintable(made.join('\n')));
    QCOMPARE(SettingsStore::ReadSetting(QStringLiteral("Schedule"), QStringLiteral("When"), QString()),
             QStringLiteral("Weekly"));

    {
        // Shown again as stored; OK without a change asks nothing of systemctl but whether it runs.
        frmOptions dialog(nullptr, {QStringLiteral("Home"), QStringLiteral("Office")});
        QCOMPARE(dialog.cboScheduleWhen->currentText(), QStringLiteral("Weekly"));
        QCOMPARE(dialog.cboScheduleDay->currentText(), QStringLiteral("Friday"));
        QCOMPARE(dialog.tmeScheduleTime->time(), QTime(18, 5));
        QCOMPARE(dialog.cboScheduleItems->currentText(), QStringLiteral("Office"));
        child<QPushButton>(dialog, "cmdOK")->click();
        // With the schedule unchanged, the only call is is-system-running. The single-entry list
        // holds because calls() gives only what was made since it was last read, here the read
        // into made.
        QCOMPARE(systemctl.calls(), QStringList{"--user is-system-running" + units});
    }
    {
        // A schedule set up before there was a daily check gets one at the next OK.
        QVERIFY(QFile::remove(UserScheduler::unitFolder() + QStringLiteral("/vostral-check.timer")));
        QVERIFY(QFile::remove(UserScheduler::unitFolder() + QStringLiteral("/vostral-check.service")));
        frmOptions dialog(nullptr, {QStringLiteral("Home"), QStringLiteral("Office")});
        child<QPushButton>(dialog, "cmdOK")->click();
        QVERIFY(
            systemctl.calls().contains(QStringLiteral("--user enable --now vostral-check.timer") + units));
    }
    {
        // Built without a group list, the dialog still shows "Office" from the stored schedule.
        // Setting "Off" and pressing OK leaves the unit folder empty and stores "Off".
        frmOptions dialog;
        // A group no item has any more is still offered, so that OK keeps it.
        QCOMPARE(dialog.cboScheduleItems->currentText(), QStringLiteral("Office"));
        dialog.cboScheduleWhen->setCurrentIndex(0);
        child<QPushButton>(dialog, "cmdOK")->click();
    }
    QVERIFY(QDir(UserScheduler::unitFolder()).isEmpty());
    QCOMPARE(SettingsStore::ReadSetting(QStringLiteral("Schedule"), QStringLiteral("When"), QString()),
             QStringLiteral("Off"));
    BackupBatch::setProgram(QString());
}

// With systemctl reporting "offline", the dialog offers a crontab line in place of units. Daily at
// 02:30 for all items gives "30 2 * * *": minute 30, hour 2, then any day, month and weekday,
// followed by the command that backs up all items.
void TestFrmOptions::scheduleWithoutASessionShowsTheCronLine()
{
    FakeSystemctl systemctl;
    systemctl.setState(QStringLiteral("offline"));
    BackupBatch::setProgram(QStringLiteral("/usr/bin/vostral"));
    frmOptions dialog(nullptr, {QStringLiteral("Office")});
    dialog.show();
    QVERIFY2(dialog.lblScheduleNote->isVisible() && dialog.lblScheduleNote->text().startsWith(
                                                        QStringLiteral("Scheduling is not available here: ")),
             qPrintable(dialog.lblScheduleNote->text()));
    QVERIFY(!dialog.txtScheduleLine->isVisible() && !dialog.cmdCopyLine->isVisible());
    chooseSchedule(dialog, 1, 1, QTime(2, 30), QStringLiteral("All items"));
    const QString note = dialog.lblScheduleNote->text();
    QVERIFY2(note.endsWith(QStringLiteral("add this line to your crontab (\"crontab -e\"):")),
             qPrintable(note));
    // The line stands in a box of its own, to be copied whole and not changed.
    QVERIFY(dialog.txtScheduleLine->isVisible() && dialog.txtScheduleLine->isReadOnly());
    const QString line = dialog.txtScheduleLine->text();
    QVERIFY2(line.contains(QRegularExpression(
                 QStringLiteral("^30 2 \\* \\* \\* .*/usr/bin/vostral --backup-all --scheduled$"))),
             qPrintable(line));
    // Typing into the read-only line box leaves the line unchanged.
    QTest::keyClicks(dialog.txtScheduleLine, QStringLiteral("x"));
    QCOMPARE(dialog.txtScheduleLine->text(), line);
    QGuiApplication::clipboard()->clear();
    QVERIFY(dialog.cmdCopyLine->isVisible());
    dialog.cmdCopyLine->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), line);
    QVERIFY(dialog.isVisible());

    // Read and thrown away, so that the comparison after OK sees only the calls that OK made.
    systemctl.calls();
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Nothing is set up, and so nothing is stored as if it were; the user is told, with the line.
    QCOMPARE(systemctl.calls(), QStringList());
    QVERIFY(QDir(UserScheduler::unitFolder()).entryList(QDir::Files).isEmpty());
    // Reading with the default "none" shows that the When key was never written.
    QCOMPARE(SettingsStore::ReadSetting(QStringLiteral("Schedule"), QStringLiteral("When"),
                                        QStringLiteral("none")),
             QStringLiteral("none"));
    QCOMPARE(MessageBox::shown().size(), 1);
    const QString told = MessageBox::shown().constFirst().prompt;
    // The message starts with the reason scheduling is unavailable and ends with the same crontab
    // line the dialog showed.
    QVERIFY2(told.startsWith(QStringLiteral("Nothing was scheduled: scheduling is not available here: ")) &&
                 told.endsWith(line),
             qPrintable(told));
    {
        // The dialog opens again on what runs: nothing.
        frmOptions again;
        QCOMPARE(again.cboScheduleWhen->currentText(), QStringLiteral("Off"));
    }
    BackupBatch::setProgram(QString());
}

// With systemctl failing on "enable", OK shows the failing command and its output in one message
// and keeps the dialog open. No units stay installed and the When key is not written.
void TestFrmOptions::scheduleThatCannotBeSetUpKeepsTheDialogOpen()
{
    FakeSystemctl systemctl;
    systemctl.setFailing(QStringLiteral("enable"));
    frmOptions dialog;
    dialog.show();
    chooseSchedule(dialog, 3, 1, QTime(12, 0), QStringLiteral("All items"));
    child<QPushButton>(dialog, "cmdOK")->click();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().prompt,
             QStringLiteral(
                 "\"systemctl --user enable vostral-backup.service\" failed: Failed to enable unit: Access "
                 "denied"));
    QVERIFY(dialog.isVisible());
    QVERIFY(!UserScheduler::isInstalled());
    QCOMPARE(SettingsStore::ReadSetting(QStringLiteral("Schedule"), QStringLiteral("When"),
                                        QStringLiteral("none")),
             QStringLiteral("none"));
}
