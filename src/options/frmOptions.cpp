#include "options/frmOptions.h"

#include "platform/Platform.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"
#include "ui/DriveList.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/FontStyle.h"
#include "ui/MessageBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using SettingsStore::GetConfig;
using SettingsStore::SaveConfig;

namespace {

template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

/// A box and its "..." button on one row.
QHBoxLayout* withButton(QWidget* field, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(button);
    return row;
}

} // namespace

frmOptions::frmOptions(QWidget* parent) : QDialog(parent)
{
    buildControls();
    Form_Load();
}

void frmOptions::buildControls()
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Vostral v2.0 Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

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
        button->setAutoDefault(false);
    }
    btnDevice->setAccessibleDescription(QStringLiteral("Chooses any writable folder as the backup device."));
    // The device text changes only at load and through the drive list.
    Text3->setReadOnly(true);
    Text3->setVisible(false);
    // Enter gives OK; Escape and the close box reject the dialog, which stores nothing.
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);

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

    setTabOrder(Text1, btnData);
    setTabOrder(btnData, Text2);
    setTabOrder(Text2, btnPK);
    setTabOrder(btnPK, Drive1);
    setTabOrder(Drive1, btnDevice);

    connect(Drive1, &DriveList::driveChanged, this, &frmOptions::Drive1_Change);
    connect(btnData, &QPushButton::clicked, this, &frmOptions::btnData_Click);
    connect(btnPK, &QPushButton::clicked, this, &frmOptions::btnPK_Click);
    connect(btnDevice, &QPushButton::clicked, this, &frmOptions::btnDevice_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
}

void frmOptions::Form_Load()
{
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
    if (error.number() == ErrorNumber::DeviceUnavailable)
        MessageBox::show(over, QStringLiteral("Please place a disk in drive ") + device,
                         MessageBox::Buttons::Ok, MessageBox::Icon::Information,
                         QStringLiteral("Information"));
    else
        MessageBox::show(over, error.description());
}

void frmOptions::Drive1_Change()
{
    ErrorReport::runHandler(this, [this] { Text3->setText(Drive1->device()); });
}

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
    browse(Text1, QStringLiteral("Backup.mdb"), QStringLiteral("Select Datafile Location"));
}

void frmOptions::btnPK_Click()
{
    browse(Text2, Platform::archiverFileFilter(), QStringLiteral("Select PKZIP Location"));
}

void frmOptions::btnDevice_Click()
{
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
    ErrorReport::runHandler(this, [this] {
        SaveConfig(QStringLiteral("Data"), Text1->text());
        SaveConfig(QStringLiteral("PKZip"), Text2->text());
        SaveConfig(QStringLiteral("BackupDevice"), Text3->text());
        accept();
    });
}

void frmOptions::cmdCancel_Click()
{
    ErrorReport::runHandler(this, [this] { reject(); });
}
