// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/frmOptions.h"

#include "backup/BackupDrive.h"
#include "backup/BatteryRule.h"
#include "backup/HistoryKeeping.h"
#include "backup/Overdue.h"
#include "platform/Platform.h"
#include "platform/VolumeIdentity.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"
#include "ui/DriveList.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/FontStyle.h"
#include "ui/MessageBox.h"
#include "ui/ReadablePlaceholder.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

using SettingsStore::GetConfig;
using SettingsStore::SaveConfig;

namespace {

// Sets the object name and returns the same pointer, so each control is created, named and stored
// in one expression; the object name is what Qt's lookups by name, such as findChild, match
// against.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

/// A box and its "..." button on one row.
QHBoxLayout* withButton(QWidget* field, QPushButton* button)
{
    // The field gets stretch factor 1, so it takes all the spare width of the row and the "..."
    // button keeps its own size.
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(button);
    return row;
}

} // namespace

// The order matters: buildControls creates the top QVBoxLayout that the next four calls reach
// through layout(), and each later builder inserts its section at count() - 1, just above the
// OK/Cancel box. The sections therefore stack in call order. The schedule builder links its tab
// order to btnDevice and cmdOK, and the history builder connects to Text2, so both need
// buildControls first. loadSchedule comes last because it fills m_scheduling and the group list
// before the schedule note is drawn.
frmOptions::frmOptions(QWidget* parent, const QStringList& groups) : QDialog(parent)
{
    buildControls();
    buildScheduleControls(static_cast<QVBoxLayout*>(layout()), groups);
    buildWarningControls(static_cast<QVBoxLayout*>(layout()));
    buildBatteryControls(static_cast<QVBoxLayout*>(layout()));
    buildHistoryControls(static_cast<QVBoxLayout*>(layout()));
    Form_Load();
    loadSchedule();
    // Called once every control of the dialog exists, after all the builders and loaders above.
    makePlaceholderReadable(this);
}

void frmOptions::buildControls()
{
    // With CustomizeWindowHint only the listed hints apply: a title and a close box, with no
    // minimize or maximize button.
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Vostral v2.0 Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    // The & in each label text is a mnemonic. The buddies set below give it a target, so that
    // Alt+D moves focus to Text1, Alt+P to Text2 and Alt+B to Drive1.
    Label1 = named(new QLabel(QStringLiteral("&Datafile"), this), "Label1");
    Text1 = named(new QLineEdit(this), "Text1");
    btnData = named(new QPushButton(QStringLiteral("..."), this), "btnData");
    Label2 = named(new QLabel(QStringLiteral("&PKZIP"), this), "Label2");
    Text2 = named(new QLineEdit(this), "Text2");
    btnPK = named(new QPushButton(QStringLiteral("..."), this), "btnPK");
    Label3 = named(new QLabel(QStringLiteral("&Backup Drive"), this), "Label3");
    Drive1 = named(new DriveList(this), "Drive1");
    btnDevice = named(new QPushButton(QStringLiteral("..."), this), "btnDevice");
    Text3 = named(new QLineEdit(this), "Text3");
    cmdCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCancel");
    cmdOK = named(new QPushButton(QStringLiteral("&OK"), this), "cmdOK");

    for (QLabel* label : {Label1, Label2, Label3})
        setFontStyle(label, true);
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Label3->setBuddy(Drive1);
    // Paths are long: the boxes show about fifty characters of the desktop's font.
    const int pathWidth = fontMetrics().averageCharWidth() * 50;
    Text1->setMinimumWidth(pathWidth);
    Text2->setMinimumWidth(pathWidth);
    Drive1->setMinimumWidth(pathWidth);
    Text1->setAccessibleDescription(
        QStringLiteral("The catalogue file; a new one is used from the next start."));
    Text2->setAccessibleDescription(QStringLiteral("The archiver program that backs up the items."));
    Drive1->setAccessibleDescription(
        QStringLiteral("The disk or folder that receives the archives: a mounted volume, or a folder chosen "
                       "with the button beside it."));
    btnData->setAccessibleName(QStringLiteral("Select Datafile Location"));
    btnPK->setAccessibleName(QStringLiteral("Select PKZIP Location"));
    btnDevice->setAccessibleName(QStringLiteral("Select Backup Folder"));
    for (QPushButton* button : {btnData, btnPK, btnDevice}) {
        button->setToolTip(button->accessibleName());
        // Buttons in a QDialog are auto-default unless told otherwise, so Enter would press a
        // focused "..." button; turning that off keeps Enter bound to OK.
        button->setAutoDefault(false);
    }
    btnDevice->setAccessibleDescription(QStringLiteral("Chooses any writable folder as the backup device."));
    // The device text changes only at load and through the drive list.
    Text3->setReadOnly(true);
    Text3->setVisible(false);
    // Enter gives OK; Escape and the close box reject the dialog, which stores nothing.
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);

    // The top layout is given this dialog as its parent, so layout() returns it, which is what the
    // constructor's casts rely on.
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(Label1, withButton(Text1, btnData));
    form->addRow(Label2, withButton(Text2, btnPK));
    form->addRow(Label3, withButton(Drive1, btnDevice));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(buttons);
    // A fixed dialog frame that still grows with the desktop's font.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // This is the start of the focus chain. Each builder extends it from btnDevice onward and
    // links its own last control to cmdOK again.
    setTabOrder(Text1, btnData);
    setTabOrder(btnData, Text2);
    setTabOrder(Text2, btnPK);
    setTabOrder(btnPK, Drive1);
    setTabOrder(Drive1, btnDevice);

    // driveChanged is the path by which a change of the drive list reaches Text3.
    connect(Drive1, &DriveList::driveChanged, this, &frmOptions::Drive1_Change);
    connect(btnData, &QPushButton::clicked, this, &frmOptions::btnData_Click);
    connect(btnPK, &QPushButton::clicked, this, &frmOptions::btnPK_Click);
    connect(btnDevice, &QPushButton::clicked, this, &frmOptions::btnDevice_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
}

void frmOptions::Form_Load()
{
    // VostralErrors thrown in the first function go to the second. A failure in setDrive therefore
    // comes after all three boxes are filled, and the device box keeps the stored or default path.
    // Setting Text2 also fires its textChanged connection, which updates the history note.
    ErrorReport::runHandlerWithTrap(
        this,
        [this] {
            Text1->setText(GetConfig(QStringLiteral("Data")));
            Text2->setText(GetConfig(QStringLiteral("PKZip")));
            // The archiver the backup command would use, never a bare folder.
            if (Text2->text() == SettingsStore::Sentinel)
                Text2->setText(Platform::defaultArchiverPath());
            Text3->setText(GetConfig(QStringLiteral("BackupDevice")));
            if (Text3->text() == SettingsStore::Sentinel)
                Text3->setText(Platform::defaultBackupDevice());
            Drive1->setDrive(Text3->text());
        },
        [this](const VostralError& error) { reportDeviceError(error, Text3->text()); });
}

void frmOptions::reportDeviceError(const VostralError& error, const QString& device)
{
    // Before the dialog is on screen the message stands over its owner.
    QWidget* over = isVisible() || !parentWidget() ? this : parentWidget();
    // For a missing disk the user gets a prompt that names the device. Every other error shows its
    // own description.
    if (error.number() == ErrorNumber::DeviceUnavailable)
        MessageBox::show(over, QStringLiteral("Please place a disk in drive ") + device,
                         MessageBox::Buttons::Ok, MessageBox::Icon::Information,
                         QStringLiteral("Information"));
    else
        MessageBox::show(over, error.description());
}

void frmOptions::Drive1_Change()
{
    // This keeps Text3 equal to the drive list's device, so OK stores whatever the list last
    // accepted.
    ErrorReport::runHandler(this, [this] { Text3->setText(Drive1->device()); });
}

// The dialog opens at the box's current text. An empty optional means the user cancelled, and the
// empty error function swallows any VostralError.
void frmOptions::browse(QLineEdit* box, const QString& filter, const QString& title)
{
    // A cancel, or any failure of the dialog, leaves the box as it was.
    ErrorReport::runHandlerWithTrap(
        this,
        [&] {
            const std::optional<QString> chosen =
                FileDialog::getOpenFileName(this, title, filter, box->text());
            if (chosen)
                box->setText(*chosen);
        },
        [](const VostralError&) {});
}

void frmOptions::btnData_Click()
{
    // The filter is the catalogue's file name itself, not a wildcard pattern.
    browse(Text1, QStringLiteral("Backup.mdb"), QStringLiteral("Select Datafile Location"));
}

void frmOptions::btnPK_Click()
{
    browse(Text2, Platform::archiverFileFilter(), QStringLiteral("Select PKZIP Location"));
}

void frmOptions::btnDevice_Click()
{
    // The folder is declared outside the lambda so that the error function can name the folder the
    // user picked rather than the old device. It is still empty if the folder dialog itself
    // throws.
    QString chosen;
    ErrorReport::runHandlerWithTrap(
        this,
        [&] {
            const std::optional<QString> folder =
                FileDialog::getExistingDirectory(this, QStringLiteral("Select Backup Folder"), Text3->text());
            if (!folder)
                return;
            chosen = *folder;
            // A mount point whose disk is not mounted, or a folder that cannot be written, is refused and the
            // device stays as it was; an accepted folder becomes the list's drive, and so the device text.
            Drive1->setDrive(chosen);
        },
        [&](const VostralError& error) { reportDeviceError(error, chosen); });
}

void frmOptions::cmdOK_Click()
{
    // The schedule is handled first. When storeSchedule returns false, nothing else is saved,
    // accept is skipped, and the dialog stays open for another try.
    ErrorReport::runHandler(this, [this] {
        if (!storeSchedule())
            return;
        SaveConfig(QStringLiteral("Data"), Text1->text());
        SaveConfig(QStringLiteral("PKZip"), Text2->text());
        // This comparison must run before SaveConfig writes the new value, or it would always find
        // them equal. For example, stored "/media/a" against Text3 "/media/b" gives true.
        const bool newDevice = GetConfig(QStringLiteral("BackupDevice")) != Text3->text();
        SaveConfig(QStringLiteral("BackupDevice"), Text3->text());
        // A device chosen now is known by its drive's identity from now on, not only by where it is
        // mounted; an unchanged one keeps the drive it has, whichever drive is plugged in at the moment.
        if (newDevice) {
            // The identity is recorded only when the device path changed, so reopening the dialog
            // and pressing OK does not rebind an unchanged device.
            BackupDrive::remember(Text3->text(), *VolumeIdentity::current());
            // The drive whose plugging in starts the due backups follows the device.
            if (UserScheduler::isInstalled())
                try {
                    BackupSchedule::load().installDriveTrigger();
                } catch (const VostralError& error) {
                    if (error.number() != ErrorNumber::Schedule)
                        throw;
                    MessageBox::show(this, error.description(), MessageBox::Buttons::Ok,
                                     MessageBox::Icon::Critical, QStringLiteral("Schedule"));
                }
        }
        // A value of 0, shown as "never", is stored as is.
        Overdue::setLimitDays(spnOverdueDays->value());
        BatteryRule{chkBatteryRule->isChecked(), spnBatteryMinimum->value()}.save();
        HistoryKeeping keeping;
        // optKeepAsSet is visible only when the stored policy matched neither named choice.
        // Choosing it writes m_storedPolicy back unchanged; optKeepSome gives DefaultPolicy.
        keeping.policy = optKeepAll->isChecked()     ? HistoryKeeping::EveryRun
                         : optKeepAsSet->isChecked() ? m_storedPolicy
                                                     : HistoryKeeping::DefaultPolicy;
        // A value of 0 means no scheduled verify. For example, checked with 4 stores 4, while
        // unchecked stores 0 whatever the spin box shows.
        keeping.verifyEveryWeeks = chkVerifySchedule->isChecked() ? spnVerifyWeeks->value() : 0;
        keeping.save();
        // This line is reached only when every save above has returned without throwing.
        accept();
    });
}

void frmOptions::cmdCancel_Click()
{
    // Only cmdOK_Click writes settings, so rejecting leaves them as they were before the dialog
    // opened.
    ErrorReport::runHandler(this, [this] { reject(); });
}

void frmOptions::buildScheduleControls(QVBoxLayout* top, const QStringList& groups)
{
    auto* box = named(new QGroupBox(QStringLiteral("Schedule"), this), "fraSchedule");
    cboScheduleWhen = named(new QComboBox(box), "cboScheduleWhen");
    // scheduleFromControls casts the index straight to Schedule::When, so this order of items has
    // to match the order of that enum.
    cboScheduleWhen->addItems({QStringLiteral("Off"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
                               QStringLiteral("At log-in")});
    cboScheduleDay = named(new QComboBox(box), "cboScheduleDay");
    // The days are numbered from 1 but the combo indexes start at 0, so day n sits at index n - 1.
    for (int day = 1; day <= 7; ++day)
        cboScheduleDay->addItem(dayName(day));
    tmeScheduleTime = named(new QTimeEdit(box), "tmeScheduleTime");
    tmeScheduleTime->setDisplayFormat(QStringLiteral("HH:mm"));
    cboScheduleItems = named(new QComboBox(box), "cboScheduleItems");
    // Index 0 stands for an empty group, meaning all items; the named groups start at index 1.
    cboScheduleItems->addItem(QStringLiteral("All items"));
    cboScheduleItems->addItems(groups);
    lblScheduleNote = named(new QLabel(box), "lblScheduleNote");
    lblScheduleNote->setWordWrap(true);
    lblScheduleNote->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The line to put in cron is there to be copied, whole, not edited.
    txtScheduleLine = named(new QLineEdit(box), "txtScheduleLine");
    txtScheduleLine->setReadOnly(true);
    txtScheduleLine->setAccessibleName(QStringLiteral("Line to set the schedule up by hand"));
    cmdCopyLine = named(new QPushButton(QStringLiteral("Cop&y"), box), "cmdCopyLine");
    cmdCopyLine->setAutoDefault(false);
    cmdCopyLine->setAccessibleName(QStringLiteral("Copy the line"));
    cmdCopyLine->setToolTip(QStringLiteral("Copies the line to the clipboard."));
    // The whole line goes to the clipboard, including any part the read-only box scrolls out of
    // view.
    connect(cmdCopyLine, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(txtScheduleLine->text()); });
    cboScheduleWhen->setAccessibleName(QStringLiteral("When backups run"));
    cboScheduleDay->setAccessibleName(QStringLiteral("Day of the week"));
    tmeScheduleTime->setAccessibleName(QStringLiteral("Time of day"));

    auto* when = new QHBoxLayout;
    when->addWidget(cboScheduleWhen);
    // Each box has its label: a screen reader on Linux names a combo box by the label whose buddy it is.
    auto* on = new QLabel(QStringLiteral("o&n"), box);
    on->setBuddy(cboScheduleDay);
    when->addWidget(on);
    when->addWidget(cboScheduleDay);
    auto* at = new QLabel(QStringLiteral("a&t"), box);
    at->setBuddy(tmeScheduleTime);
    when->addWidget(at);
    when->addWidget(tmeScheduleTime);
    when->addStretch(1);
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* whenLabel = new QLabel(QStringLiteral("&Run"), box);
    whenLabel->setBuddy(cboScheduleWhen);
    form->addRow(whenLabel, when);
    auto* itemsLabel = new QLabel(QStringLiteral("&Items"), box);
    itemsLabel->setBuddy(cboScheduleItems);
    form->addRow(itemsLabel, cboScheduleItems);
    form->addRow(lblScheduleNote);
    auto* line = new QHBoxLayout;
    line->addWidget(txtScheduleLine, 1);
    line->addWidget(cmdCopyLine);
    form->addRow(line);
    // The last item of the top layout is the button box, so the group lands just above it.
    top->insertWidget(top->count() - 1, box);

    setTabOrder(btnDevice, cboScheduleWhen);
    setTabOrder(cboScheduleWhen, cboScheduleDay);
    setTabOrder(cboScheduleDay, tmeScheduleTime);
    setTabOrder(tmeScheduleTime, cboScheduleItems);
    setTabOrder(cboScheduleItems, lblScheduleNote);
    setTabOrder(lblScheduleNote, txtScheduleLine);
    setTabOrder(txtScheduleLine, cmdCopyLine);
    setTabOrder(cmdCopyLine, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    // Any change to the timing or the items redraws the note and re-enables the matching boxes.
    // loadSchedule's setCurrentIndex calls fire these too, but only when an index actually
    // changes.
    for (QComboBox* combo : {cboScheduleWhen, cboScheduleDay, cboScheduleItems})
        connect(combo, &QComboBox::currentIndexChanged, this, &frmOptions::showScheduleNote);
    connect(tmeScheduleTime, &QTimeEdit::timeChanged, this, &frmOptions::showScheduleNote);
}

void frmOptions::buildWarningControls(QVBoxLayout* top)
{
    spnOverdueDays = named(new QSpinBox(this), "spnOverdueDays");
    // QSpinBox shows the special value text at the minimum, which is 0 here.
    spnOverdueDays->setRange(0, Overdue::MaxLimitDays);
    // 0 is shown as what it means.
    spnOverdueDays->setSpecialValueText(QStringLiteral("never"));
    spnOverdueDays->setAccessibleDescription(
        QStringLiteral("An item whose archive was not written for longer is shown as overdue; never turns "
                       "the warning off."));
    auto* label = new QLabel(QStringLiteral("&Warn when an item has not been backed up for"), this);
    label->setBuddy(spnOverdueDays);
    auto* days = new QLabel(QStringLiteral("days"), this);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(spnOverdueDays);
    row->addWidget(days);
    row->addStretch(1);
    top->insertLayout(top->count() - 1, row);
    // This replaces the link from cmdCopyLine to cmdOK, slotting the new box into the chain before
    // OK.
    setTabOrder(cmdCopyLine, spnOverdueDays);
    setTabOrder(spnOverdueDays, cmdOK);
    // If loading throws, the box keeps its starting value of 0, which shows as "never".
    ErrorReport::runHandler(this, [this] { spnOverdueDays->setValue(Overdue::limitDays()); });
}

void frmOptions::buildBatteryControls(QVBoxLayout* top)
{
    chkBatteryRule = named(new QCheckBox(QStringLiteral("Do not run scheduled backups on b&attery"), this),
                           "chkBatteryRule");
    spnBatteryMinimum = named(new QSpinBox(this), "spnBatteryMinimum");
    // The range starts at 1, so 0 % cannot be entered; the check box alone turns the rule off.
    spnBatteryMinimum->setRange(1, 100);
    spnBatteryMinimum->setSuffix(QStringLiteral(" %"));
    // Its label alone ("below") says little to someone who hears the box without the row around it.
    spnBatteryMinimum->setAccessibleName(QStringLiteral("Battery charge below which scheduled backups wait"));
    spnBatteryMinimum->setAccessibleDescription(
        QStringLiteral("A scheduled backup that finds the battery below this charge is deferred until the "
                       "computer is on mains or charged again; backups you start yourself always run."));
    // The box has its label, so that a screen reader names it; the sentence reads on from the check box.
    auto* below = new QLabel(QStringLiteral("be&low"), this);
    below->setBuddy(spnBatteryMinimum);
    auto* row = new QHBoxLayout;
    row->addWidget(chkBatteryRule);
    row->addWidget(below);
    row->addWidget(spnBatteryMinimum);
    row->addStretch(1);
    top->insertLayout(top->count() - 1, row);
    setTabOrder(spnOverdueDays, chkBatteryRule);
    setTabOrder(chkBatteryRule, spnBatteryMinimum);
    setTabOrder(spnBatteryMinimum, cmdOK);
    // The lambda enables the "below" label and the spin box together with the check box.
    const auto follow = [this, below](bool on) {
        below->setEnabled(on);
        spnBatteryMinimum->setEnabled(on);
    };
    connect(chkBatteryRule, &QCheckBox::toggled, this, follow);
    ErrorReport::runHandler(this, [this] {
        // If loading throws, the check box stays unchecked and the spin box stays at its minimum
        // of 1.
        const BatteryRule rule = BatteryRule::load();
        chkBatteryRule->setChecked(rule.enabled);
        spnBatteryMinimum->setValue(rule.minimum);
    });
    // setChecked(false) on a box that is already unchecked emits no toggled signal, so the first
    // enabling has to be applied by hand.
    follow(chkBatteryRule->isChecked());
}

void frmOptions::buildHistoryControls(QVBoxLayout* top)
{
    auto* box = named(new QGroupBox(QStringLiteral("History"), this), "fraHistory");
    // The first choice is long: two lines, so that it does not widen the dialog; a screen reader reads it
    // as one sentence.
    const QString some =
        QStringLiteral("Keep every run of the last 7 days, one a day for 30 days, one a week "
                       "for 6 months and one a month for 2 years");
    optKeepSome =
        named(new QRadioButton(QStringLiteral("&Keep every run of the last 7 days, one a day for 30 days,\n"
                                              "one a week for 6 months and one a month for 2 years"),
                               box),
              "optKeepSome");
    optKeepSome->setAccessibleName(some);
    optKeepAll = named(new QRadioButton(QStringLiteral("Keep e&very run"), box), "optKeepAll");
    // The hidden button still belongs to the group box's set of exclusive radio buttons. Checking
    // it below unchecks the other two.
    optKeepAsSet = named(new QRadioButton(box), "optKeepAsSet");
    optKeepAsSet->setVisible(false);

    chkVerifySchedule = named(new QCheckBox(QStringLiteral("Verify each archive after a backup &every"), box),
                              "chkVerifySchedule");
    spnVerifyWeeks = named(new QSpinBox(box), "spnVerifyWeeks");
    // The range starts at 1 because 0 means no verify, which only the check box expresses.
    spnVerifyWeeks->setRange(1, HistoryKeeping::MaxVerifyWeeks);
    spnVerifyWeeks->setAccessibleName(QStringLiteral("Weeks between verifies of an archive"));
    spnVerifyWeeks->setAccessibleDescription(
        QStringLiteral("After a backup, the archive is read back whole when its last verify is older than "
                       "this many weeks, or there is none."));
    // The sentence reads on from the check box; the label names the box for a screen reader.
    auto* weeks = new QLabel(QStringLiteral("weeks"), box);
    weeks->setBuddy(spnVerifyWeeks);
    lblHistoryNote = named(new QLabel(QStringLiteral("Your own archiver keeps only the newest state: earlier "
                                                     "versions are kept by Vostral's own archiver only."),
                                      box),
                           "lblHistoryNote");
    lblHistoryNote->setWordWrap(true);

    auto* verify = new QHBoxLayout;
    verify->addWidget(chkVerifySchedule);
    verify->addWidget(spnVerifyWeeks);
    verify->addWidget(weeks);
    verify->addStretch(1);
    auto* column = new QVBoxLayout(box);
    column->addWidget(optKeepSome);
    column->addWidget(optKeepAll);
    column->addWidget(optKeepAsSet);
    column->addLayout(verify);
    column->addWidget(lblHistoryNote);
    top->insertWidget(top->count() - 1, box);

    setTabOrder(spnBatteryMinimum, optKeepSome);
    setTabOrder(optKeepSome, optKeepAll);
    setTabOrder(optKeepAll, optKeepAsSet);
    setTabOrder(optKeepAsSet, chkVerifySchedule);
    setTabOrder(chkVerifySchedule, spnVerifyWeeks);
    setTabOrder(spnVerifyWeeks, cmdOK);

    const auto follow = [this, weeks](bool on) {
        weeks->setEnabled(on);
        spnVerifyWeeks->setEnabled(on);
    };
    connect(chkVerifySchedule, &QCheckBox::toggled, this, follow);
    // The note follows every change of the archiver path, whether typed, browsed or set at load.
    connect(Text2, &QLineEdit::textChanged, this, &frmOptions::showHistoryNote);
    ErrorReport::runHandler(this, [this] {
        const HistoryKeeping keeping = HistoryKeeping::load();
        // The loaded policy is kept so that OK can write back a custom policy unchanged.
        m_storedPolicy = keeping.policy;
        if (keeping.policy == HistoryKeeping::EveryRun) {
            optKeepAll->setChecked(true);
        } else if (keeping.policy == HistoryKeeping::DefaultPolicy) {
            optKeepSome->setChecked(true);
        } else {
            // A policy set by hand is offered as it stands, so that OK keeps it.
            optKeepAsSet->setText(QStringLiteral("Keep as set: %1").arg(keeping.policy));
            optKeepAsSet->setVisible(true);
            optKeepAsSet->setChecked(true);
        }
        chkVerifySchedule->setChecked(keeping.verifyEveryWeeks > 0);
        // While verifying is off, the spin box shows DefaultVerifyWeeks, so checking the box
        // starts from the default.
        spnVerifyWeeks->setValue(keeping.verifyEveryWeeks > 0 ? keeping.verifyEveryWeeks
                                                              : HistoryKeeping::DefaultVerifyWeeks);
    });
    // As with the battery rule, an unchanged check state emits no toggled signal. The explicit
    // calls set the first enabling and the first note.
    follow(chkVerifySchedule->isChecked());
    showHistoryNote();
}

void frmOptions::showHistoryNote()
{
    // Spaces around the path do not change whether the note shows.
    lblHistoryNote->setVisible(!Platform::isOwnArchiver(Text2->text().trimmed()));
}

void frmOptions::loadSchedule()
{
    ErrorReport::runHandler(this, [this] {
        // The availability has to be known before showScheduleNote reads m_scheduling below.
        m_scheduling = UserScheduler::availability();
        const BackupSchedule schedule = BackupSchedule::load();
        cboScheduleWhen->setCurrentIndex(int(schedule.timing.when));
        // For example, a stored day of 3 selects index 2.
        cboScheduleDay->setCurrentIndex(schedule.timing.day - 1);
        tmeScheduleTime->setTime(schedule.timing.time);
        // A stored group that no item has any more is still offered, so that OK keeps it.
        if (!schedule.group.isEmpty() && cboScheduleItems->findText(schedule.group, Qt::MatchExactly) < 0)
            cboScheduleItems->addItem(schedule.group);
        cboScheduleItems->setCurrentIndex(
            schedule.group.isEmpty() ? 0 : cboScheduleItems->findText(schedule.group, Qt::MatchExactly));
        // setCurrentIndex emits nothing when the index does not change, for example Off at index
        // 0, so the note is drawn explicitly.
        showScheduleNote();
    });
}

BackupSchedule frmOptions::scheduleFromControls() const
{
    // This is the inverse of loadSchedule's mapping. Index 0, "All items", leaves the group empty.
    BackupSchedule schedule;
    schedule.timing.when = Schedule::When(cboScheduleWhen->currentIndex());
    schedule.timing.day = cboScheduleDay->currentIndex() + 1;
    schedule.timing.time = tmeScheduleTime->time();
    if (cboScheduleItems->currentIndex() > 0)
        schedule.group = cboScheduleItems->currentText();
    return schedule;
}

void frmOptions::showScheduleNote()
{
    const BackupSchedule schedule = scheduleFromControls();
    const Schedule::When when = schedule.timing.when;
    // The day applies only to Weekly, the time to Daily and Weekly, and the items to any timing
    // but Off.
    cboScheduleDay->setEnabled(when == Schedule::When::Weekly);
    tmeScheduleTime->setEnabled(when == Schedule::When::Daily || when == Schedule::When::Weekly);
    cboScheduleItems->setEnabled(when != Schedule::When::Off);
    QString note;
    QString line;
    // All of manualSetup's text before its last line break goes into the note, and the last line
    // goes into the copy box. For example, "explanation\nline" gives the note "explanation" and
    // the box "line".
    if (!m_scheduling.available) {
        note = QStringLiteral("Scheduling is not available here: %1").arg(m_scheduling.reason);
        if (when != Schedule::When::Off) {
            // The explanation above, the line itself in its box.
            const QString manual = schedule.manualSetup();
            const qsizetype lastBreak = manual.lastIndexOf(QLatin1Char('\n'));
            note += QStringLiteral("\n") + manual.left(lastBreak);
            line = manual.mid(lastBreak + 1);
        }
    } else if (when == Schedule::When::AtLogIn) {
        note = QStringLiteral("Vostral will %1 each time you log in.").arg(schedule.description());
    } else if (when != Schedule::When::Off) {
        note =
            QStringLiteral("Vostral will %1 %2, also while it is not open; a run missed while the computer "
                           "was off is made up at the next start.")
                .arg(schedule.description(), scheduleText(schedule.timing));
    }
    lblScheduleNote->setText(note);
    lblScheduleNote->setVisible(!note.isEmpty());
    txtScheduleLine->setText(line);
    // The cursor is moved to 0 so that a long line shows its start.
    txtScheduleLine->setCursorPosition(0);
    txtScheduleLine->setVisible(!line.isEmpty());
    cmdCopyLine->setVisible(!line.isEmpty());
}

bool frmOptions::storeSchedule()
{
    // A return of true lets cmdOK_Click go on saving the other options; false stops it.
    const BackupSchedule wanted = scheduleFromControls();
    const bool off = wanted.timing.when == Schedule::When::Off;
    // Where nothing can be set up, nothing is stored as if it were: the settings keep what runs. The user is
    // told, with the line to set it up by hand; the other options are stored all the same.
    if (!m_scheduling.available && !off) {
        MessageBox::show(this,
                         QStringLiteral("Nothing was scheduled: scheduling is not available here: %1\n\n%2")
                             .arg(m_scheduling.reason, wanted.manualSetup()),
                         MessageBox::Buttons::Ok, MessageBox::Icon::Information, QStringLiteral("Schedule"));
        // Neither install nor save runs in this case, so the stored schedule stays as it was.
        return true;
    }
    // What an earlier session set up is still removed when the schedule is turned off.
    {
        // A schedule set up before there was a daily check gets one.
        if (wanted != BackupSchedule::load() || off == UserScheduler::isInstalled() ||
            (!off && !UserScheduler::hasDailyCheck())) {
            try {
                wanted.install();
            } catch (const VostralError& error) {
                // Errors other than Schedule errors go on to cmdOK_Click's handler. A Schedule
                // error is shown here and returns false, so nothing is saved and the dialog stays
                // open.
                if (error.number() != ErrorNumber::Schedule)
                    throw;
                MessageBox::show(this, error.description(), MessageBox::Buttons::Ok,
                                 MessageBox::Icon::Critical, QStringLiteral("Schedule"));
                return false;
            }
        }
    }
    // The schedule is saved only after installation succeeded or was not needed, so the stored
    // schedule matches what is installed.
    wanted.save();
    return true;
}
