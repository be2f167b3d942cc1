#pragma once

#include <QDialog>

class DriveList;
class VostralError;
class QLabel;
class QLineEdit;
class QPushButton;

/// The Options dialog: the catalogue file, the archiver program and the backup device (a mounted volume or
/// any writable folder) of the "Configuration" settings. The constructor loads it from the settings
/// (Form_Load), so exec() shows a loaded dialog; OK stores the three values, Cancel, Escape and the close
/// box store nothing.
class frmOptions : public QDialog
{
    Q_OBJECT

public:
    explicit frmOptions(QWidget* parent = nullptr);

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

private:
    void buildControls();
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
};
