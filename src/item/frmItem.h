// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

/// The item editor: name, source folder (typed, or chosen with the folder chooser), mask, group (one of the
/// groups offered, or a new one typed) and sub-folder flag, with the date and time of the last backup. It
/// exchanges the item through ItemData only.
class frmItem : public QDialog
{
    Q_OBJECT

public:
    /// Loads the dialog: its boxes are filled from ItemData as it is created. The group box offers the
    /// groups given.
    explicit frmItem(QWidget* parent = nullptr, const QStringList& groups = {});

    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Text1_Click(int index);
    /// The names of the other items of the catalogue, so that OK can say when this item's archive would be
    /// another's as well. A new item is checked whatever its name; an item edited only when its archive's
    /// name changes.
    void setOtherItems(const QStringList& names, bool newItem);

    std::array<QLineEdit*, 6> Text1{};
    std::array<QLabel*, 6> Label1{};
    QCheckBox* Check1 = nullptr;
    /// The group box: its text box is Text1(3).
    QComboBox* cboGroup = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    /// The panel that holds the date and time of the last backup.
    QFrame* Picture1 = nullptr;

    /// The background colour of a box, as the checks set it.
    static QColor background(const QLineEdit* box);
    /// The colour that marks a box whose input is missing.
    static QColor markColour();

public slots:
    /// Escape, Cancel and the close box all cancel.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void mark(QLineEdit* box, const QString& reason);
    void clearMark(QLineEdit* box);
    /// Asks whether a typed path that names no folder is meant; false sends the user back to the box.
    bool confirmTypedPath();
    /// Asks whether the item may share its archive with another item; false sends the user back to the name.
    bool confirmSharedArchive();

    QDialogButtonBox* m_buttons = nullptr;
    /// The path box holds what the user typed rather than what the dialog opened with or the chooser gave.
    bool m_pathTyped = false;
    QStringList m_otherItems;
    bool m_newItem = false;
    QString m_openedBase;
};
