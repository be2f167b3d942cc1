// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupSchedule.h"
#include "platform/UserScheduler.h"

#include <QDialog>

class DriveList;
class VostralError;
class QCheckBox;
class QComboBox;
class QLabel;
class QTimeEdit;
class QVBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

/// The Options dialog: the catalogue file, the archiver program and the backup device (a mounted volume or
/// any writable folder) of the "Configuration" settings. The constructor loads it from the settings
/// (Form_Load), so exec() shows a loaded dialog; OK stores the three values, Cancel, Escape and the close
/// box store nothing. Below them, the schedule of backups that run without the window: off, daily, weekly
/// or at log-in, for every item or one group; OK sets it up in the user's session (or removes it). Last,
/// after how many days without a backup an item counts as overdue, and whether scheduled backups wait on a
/// battery running low. Then History: how many earlier states of each archive Vostral's own archiver keeps,
/// and how often an archive is verified after a backup.
class frmOptions : public QDialog
{
    Q_OBJECT

public:
    /// The schedule offers the groups given, besides every item.
    explicit frmOptions(QWidget* parent = nullptr, const QStringList& groups = {});

    /// Fills the boxes and the drive list from the settings. A failing step ends the load with a message
    /// box; the dialog opens all the same.
    void Form_Load();

    void Drive1_Change();
    void btnData_Click();
    void btnPK_Click();
    /// Chooses a folder of any disk as the backup device, in a folder chooser.
    void btnDevice_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    QComboBox* cboScheduleWhen = nullptr;
    QComboBox* cboScheduleDay = nullptr;
    QTimeEdit* tmeScheduleTime = nullptr;
    /// "All items", then the groups.
    QComboBox* cboScheduleItems = nullptr;
    /// What the schedule does, or why it cannot be set up here and what to do instead.
    QLabel* lblScheduleNote = nullptr;
    /// Where the schedule cannot be set up here: the line or command to set it up by hand, to be copied.
    QLineEdit* txtScheduleLine = nullptr;
    QPushButton* cmdCopyLine = nullptr;
    /// After how many days without a backup that wrote its archive an item counts as overdue; 0 for never.
    QSpinBox* spnOverdueDays = nullptr;
    /// "Do not run scheduled backups on battery below" the charge of spnBatteryMinimum, in percent.
    QCheckBox* chkBatteryRule = nullptr;
    QSpinBox* spnBatteryMinimum = nullptr;
    /// History: keep the runs the default policy keeps, every run, or (shown only when the settings hold
    /// one) a policy set by hand.
    QRadioButton* optKeepSome = nullptr;
    QRadioButton* optKeepAll = nullptr;
    QRadioButton* optKeepAsSet = nullptr;
    /// "Verify each archive after a backup every" spnVerifyWeeks "weeks".
    QCheckBox* chkVerifySchedule = nullptr;
    QSpinBox* spnVerifyWeeks = nullptr;
    /// Says that a user's own archiver keeps no earlier versions; shown while the archiver is one.
    QLabel* lblHistoryNote = nullptr;

private:
    void buildControls();
    void buildScheduleControls(QVBoxLayout* top, const QStringList& groups);
    void buildWarningControls(QVBoxLayout* top);
    void buildBatteryControls(QVBoxLayout* top);
    void buildHistoryControls(QVBoxLayout* top);
    void showHistoryNote();
    void loadSchedule();
    BackupSchedule scheduleFromControls() const;
    void showScheduleNote();
    /// Sets the chosen schedule up (or removes it) and stores it; says why and returns false when it fails.
    bool storeSchedule();
    void browse(QLineEdit* box, const QString& filter, const QString& title);
    /// Says why a backup device cannot be used: a device that is not ready as a disk missing from its drive.
    void reportDeviceError(const VostralError& error, const QString& device);

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* btnData;
    QLabel* Label2;
    QLineEdit* Text2;
    QPushButton* btnPK;
    QLabel* Label3;
    DriveList* Drive1;
    QPushButton* btnDevice;
    QLineEdit* Text3;
    QPushButton* cmdCancel;
    QPushButton* cmdOK;
    UserScheduler::Availability m_scheduling;
    /// The policy the settings held at load, kept by OK while optKeepAsSet is chosen.
    QString m_storedPolicy;
};
