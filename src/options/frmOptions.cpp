#include "options/frmOptions.h"

#include "platform/Platform.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"
#include "ui/DialogFont.h"
#include "ui/DriveList.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using SettingsStore::GetConfig;
using SettingsStore::SaveConfig;

namespace {

template <typename W>
W* place(W* widget, const char* name, double left, double top, double width, double height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(Twips::toPixels(left, top, width, height));
    return widget;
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
    setFixedSize(Twips::toPixelsX(7020), Twips::toPixelsY(1470));
    // The controls' sizes are measured for this font; a larger system font would not fit them.
    setFont(dialogFont(8));

    Label1 = place(new QLabel(QStringLiteral("Datafile"), this), "Label1", 120, 120, 1215, 255);
    Text1 = place(new QLineEdit(this), "Text1", 1440, 120, 4335, 285);
    btnData = place(new QPushButton(QStringLiteral("..."), this), "btnData", 5880, 120, 375, 255);
    Label2 = place(new QLabel(QStringLiteral("PKZIP"), this), "Label2", 120, 480, 1215, 255);
    Text2 = place(new QLineEdit(this), "Text2", 1440, 480, 4335, 285);
    btnPK = place(new QPushButton(QStringLiteral("..."), this), "btnPK", 5880, 480, 375, 255);
    Label3 = place(new QLabel(QStringLiteral("Backup Drive"), this), "Label3", 120, 840, 1215, 255);
    Drive1 = place(new DriveList(this), "Drive1", 1440, 840, 2175, 315);
    Text3 = place(new QLineEdit(this), "Text3", 3720, 840, 855, 285);
    cmdCancel = place(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCancel", 4680, 975, 1095, 375);
    cmdOK = place(new QPushButton(QStringLiteral("&OK"), this), "cmdOK", 5880, 975, 1095, 375);

    for (QLabel* label : {Label1, Label2, Label3})
        label->setFont(dialogFont(8.25, true));
    // The device text changes only at load and through the drive list.
    Text3->setReadOnly(true);
    Text3->setVisible(false);
    // Enter gives OK; Escape and the close box reject the dialog, which stores nothing.
    cmdOK->setDefault(true);

    connect(Drive1, &DriveList::driveChanged, this, &frmOptions::Drive1_Change);
    connect(btnData, &QPushButton::clicked, this, &frmOptions::btnData_Click);
    connect(btnPK, &QPushButton::clicked, this, &frmOptions::btnPK_Click);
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
        [this](const VostralError& error) {
            // The dialog is not on screen yet: the message stands over its owner.
            QWidget* over = parentWidget() ? parentWidget() : this;
            if (error.number() == ErrorNumber::DeviceUnavailable)
                MessageBox::show(over, QStringLiteral("Please place a disk in drive ") + Text3->text(),
                                 MessageBox::Buttons::Ok, MessageBox::Icon::Information,
                                 QStringLiteral("Information"));
            else
                MessageBox::show(over, error.description());
        });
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
