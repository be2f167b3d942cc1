// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Registry.h"

#include <QDialog>

#include <memory>

class LineShape;
class QLabel;
class QPushButton;

/// The About box: title, version and description, and the button that starts the System Information
/// program. The constructor loads it (Form_Load), so exec() shows a loaded box.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget* parent = nullptr);

    /// Sets the version and the title labels from the application object.
    void Form_Load();

    void cmdOK_Click();
    void cmdSysInfo_Click();

    /// Starts the System Information program that the registry names, or says that it is unavailable.
    void StartSysInfo();

    /// Reads the value subKeyRef of the key keyName below keyRoot into keyVal: a string as it stands, a
    /// 32-bit number as its decimal text; a value of any other type leaves keyVal as it came. A key or value
    /// that cannot be read gives false and an empty keyVal. Raises a VostralError for a value without
    /// data. The key is closed on every path.
    bool GetKeyValue(Registry::Key keyRoot, const QString& keyName, const QString& subKeyRef,
                     QString& keyVal);

    /// The registry that StartSysInfo reads; the system's unless a test hands in its own.
    void setRegistry(std::shared_ptr<Registry> registry);

private:
    void buildControls();

    std::shared_ptr<Registry> m_registry;

    QLabel* Image1;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblLicence;
    LineShape* Line1_0;
    LineShape* Line1_1;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;
};
