// SPDX-License-Identifier: GPL-3.0-or-later
#include "item/frmItem.h"

#include "backup/ArchiveBaseName.h"
#include "item/ItemData.h"
#include "platform/Platform.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/FontStyle.h"
#include "ui/MessageBox.h"
#include "ui/ReadablePlaceholder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char* const Labels[6] = {"&Item", "&Path", "&Mask", "&Date", "&Time", "&Group"};
const char* const Descriptions[6] = {
    "The name of the backup item; its first word names the archive.",
    "The folder to back up.",
    "The files to back up, such as *.doc, or the files to leave out after a minus sign, such as -*.tmp.",
    "The group of the item: one of the groups offered, or a new one typed here.",
    "The date of the last backup.",
    "The time of the last backup.",
};

/// A typed path with the home folder written as "~" or "~/...", as a shell reads it.
QString expandHome(const QString& typed)
{
    if (typed == QLatin1String("~"))
        return QDir::toNativeSeparators(QDir::homePath());
    if (typed.startsWith(QLatin1String("~/")) ||
        typed.startsWith(QStringLiteral("~") + Platform::pathSeparator()))
        return QDir::toNativeSeparators(QDir::homePath()) + Platform::pathSeparator() + typed.mid(2);
    return typed;
}

/// Width of a box that shows about this many characters of the dialog's font.
int widthFor(const QWidget* widget, int characters)
{
    return widget->fontMetrics().averageCharWidth() * characters;
}

} // namespace

frmItem::frmItem(QWidget* parent, const QStringList& groups) : QDialog(parent)
{
    buildControls();
    cboGroup->addItems(groups);
    Form_Load();
    // The name comes first: a new item's placeholder name is selected, so typing replaces it.
    Text1[0]->setFocus();
    Text1[0]->selectAll();
}

void frmItem::buildControls()
{
    setObjectName(QStringLiteral("frmItem"));
    setWindowTitle(QStringLiteral("Vostral v2.0"));
    setSizeGripEnabled(true);

    for (int i = 0; i < 6; ++i) {
        Label1[i] = new QLabel(QString::fromLatin1(Labels[i]), this);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        setFontStyle(Label1[i], true, i == 3 || i == 4);
    }
    // Label and box indices differ from 3 on: "Date" belongs to box 4, "Time" to 5, "Group" to 3.
    const int boxOfLabel[6] = {0, 1, 2, 4, 5, 3};
    for (int i = 0; i < 6; ++i) {
        Text1[i] = new QLineEdit(this);
        Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        Text1[i]->installEventFilter(this);
        Text1[i]->setAccessibleDescription(QString::fromLatin1(Descriptions[i]));
    }
    // The group is typed, or chosen from the groups the other items have.
    cboGroup = new QComboBox(this);
    cboGroup->setObjectName(QStringLiteral("cboGroup"));
    cboGroup->setEditable(true);
    cboGroup->setLineEdit(Text1[3]);
    cboGroup->setInsertPolicy(QComboBox::NoInsert);
    cboGroup->completer()->setCaseSensitivity(Qt::CaseSensitive);
    cboGroup->setAccessibleDescription(QString::fromLatin1(Descriptions[3]));
    cboGroup->setAccessibleName(QStringLiteral("Group"));
    for (int i = 0; i < 6; ++i)
        Label1[i]->setBuddy(Text1[boxOfLabel[i]]);
    // A screen reader on Linux names a combo box by the label whose buddy it is, not by its text box.
    Label1[5]->setBuddy(cboGroup);
    Text1[0]->setMinimumWidth(widthFor(this, 28));
    Text1[1]->setMinimumWidth(widthFor(this, 40));
    Text1[2]->setMinimumWidth(widthFor(this, 14));
    cboGroup->setMinimumWidth(widthFor(this, 20));
    connect(Text1[1], &QLineEdit::textEdited, this, [this] { m_pathTyped = true; });

    Command3 = new QPushButton(QStringLiteral("..."), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setAccessibleName(QStringLiteral("Select Path"));
    Command3->setAccessibleDescription(QStringLiteral("Chooses the folder to back up in a folder chooser."));
    Command3->setToolTip(QStringLiteral("Select Path"));

    Check1 = new QCheckBox(QStringLiteral("&Sub-folders"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setAccessibleDescription(QStringLiteral("Back up the folders inside the path as well."));
    setFontStyle(Check1, true);

    // The date and time of the last backup, on a panel in the colour of the dialog's buttons.
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::StyledPanel);
    Picture1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* stamp = new QFormLayout(Picture1);
    stamp->addRow(Label1[3], Text1[4]);
    stamp->addRow(Label1[4], Text1[5]);
    for (int i : {4, 5}) {
        // The stamp is the record's: a backup sets it, typing does not.
        Text1[i]->setReadOnly(true);
        Text1[i]->setFrame(false);
        setFontStyle(Text1[i], true, true);
        Text1[i]->setMinimumWidth(widthFor(this, 14));
        QPalette face;
        face.setColor(QPalette::Base, palette().color(QPalette::Button));
        face.setColor(QPalette::Text, palette().color(QPalette::ButtonText));
        Text1[i]->setPalette(face);
    }

    auto* path = new QHBoxLayout;
    path->addWidget(Text1[1], 1);
    path->addWidget(Command3);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(Label1[0], Text1[0]);
    form->addRow(Label1[1], path);
    form->addRow(Label1[2], Text1[2]);
    form->addRow(Label1[5], cboGroup);
    form->addRow(QString(), Check1);

    auto* middle = new QHBoxLayout;
    middle->addLayout(form, 1);
    middle->addWidget(Picture1, 0, Qt::AlignBottom);

    Command1 = new QPushButton(QStringLiteral("&OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    m_buttons = new QDialogButtonBox(this);
    m_buttons->addButton(Command1, QDialogButtonBox::AcceptRole);
    m_buttons->addButton(Command2, QDialogButtonBox::RejectRole);
    for (QPushButton* b : {Command1, Command2, Command3})
        b->setAutoDefault(false);
    Command1->setDefault(true);

    auto* top = new QVBoxLayout(this);
    top->addLayout(middle);
    top->addStretch(1);
    top->addWidget(m_buttons);

    // In reading order: the item, its folder, its mask and sub-folders, its last backup, then the buttons.
    setTabOrder(Text1[0], Text1[1]);
    setTabOrder(Text1[1], Command3);
    setTabOrder(Command3, Text1[2]);
    setTabOrder(Text1[2], cboGroup);
    setTabOrder(cboGroup, Check1);
    setTabOrder(Check1, Text1[4]);
    setTabOrder(Text1[4], Text1[5]);
    setTabOrder(Text1[5], Command1);
    setTabOrder(Command1, Command2);

    connect(Command1, &QPushButton::clicked, this,
            [this] { ErrorReport::runHandler(this, [this] { Command1_Click(); }); });
    connect(Command2, &QPushButton::clicked, this,
            [this] { ErrorReport::runHandler(this, [this] { Command2_Click(); }); });
    connect(Command3, &QPushButton::clicked, this,
            [this] { ErrorReport::runHandler(this, [this] { Command3_Click(); }); });
}

void frmItem::Form_Load()
{
    cboGroup->setCurrentIndex(cboGroup->findText(ItemData[3], Qt::MatchExactly | Qt::MatchCaseSensitive));
    for (int i = 0; i < 6; ++i)
        Text1[i]->setText(ItemData[i]);
    Check1->setChecked(ItemSubFolders);
    clearMark(Text1[0]);
    clearMark(Text1[1]);
    m_pathTyped = false;
}

void frmItem::Command1_Click()
{
    bool failed = false;
    if (Text1[0]->text().isEmpty()) {
        mark(Text1[0], QStringLiteral("Item name is missing"));
        MessageBox::show(this, QStringLiteral("Item name is missing"), MessageBox::Buttons::Ok,
                         MessageBox::Icon::Critical, QStringLiteral("Error in input"));
        failed = true;
    }
    if (Text1[1]->text().isEmpty()) {
        mark(Text1[1], QStringLiteral("Path is missing"));
        MessageBox::show(this, QStringLiteral("Path is missing"), MessageBox::Buttons::Ok,
                         MessageBox::Icon::Critical, QStringLiteral("Error in input"));
        failed = true;
    }
    if (Text1[2]->text().isEmpty())
        Text1[2]->setText(QStringLiteral("*.*"));
    if (failed) {
        (Text1[0]->text().isEmpty() ? Text1[0] : Text1[1])->setFocus();
        return;
    }
    // A group name goes into the schedule's command line and into one-line listings.
    const QString group = Text1[3]->text();
    if (std::any_of(group.begin(), group.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; })) {
        const QString why =
            QStringLiteral("The group name cannot hold a line break, a tab or another control character");
        mark(Text1[3], why);
        MessageBox::show(this, why + QLatin1Char('.'), MessageBox::Buttons::Ok, MessageBox::Icon::Critical,
                         QStringLiteral("Error in input"));
        Text1[3]->setFocus();
        return;
    }
    if (m_pathTyped && !confirmTypedPath())
        return;
    if (!confirmSharedArchive())
        return;

    for (int i = 0; i < 6; ++i)
        ItemData[i] = Text1[i]->text();
    ItemSubFolders = Check1->isChecked();
    ItemCancelled = false;
    accept();
}

void frmItem::setOtherItems(const QStringList& names, bool newItem)
{
    m_otherItems = names;
    m_newItem = newItem;
    m_openedBase = ArchiveBaseName(Text1[0]->text());
}

bool frmItem::confirmSharedArchive()
{
    const QString name = Text1[0]->text();
    const QString base = ArchiveBaseName(name);
    // An item that already shared its archive under this name was told so when it got the name.
    if (!m_newItem && base == m_openedBase)
        return true;
    const auto sharer = std::find_if(m_otherItems.cbegin(), m_otherItems.cend(),
                                     [&](const QString& other) { return ArchiveBaseName(other) == base; });
    if (sharer == m_otherItems.cend())
        return true;
    const QString archive = base + QStringLiteral(".zip");
    if (MessageBox::show(this,
                         QStringLiteral("%1 backs up into %2, which %3 also uses. Restoring either item "
                                        "then offers the files of both.\n\nKeep this name all the same?")
                             .arg(name, archive, *sharer),
                         MessageBox::Buttons::YesNo, MessageBox::Icon::Warning,
                         QStringLiteral("Shared archive")) == MessageBox::Yes)
        return true;
    Text1[0]->setFocus();
    Text1[0]->selectAll();
    return false;
}

bool frmItem::confirmTypedPath()
{
    // "~" stands for the home folder, as in a shell.
    const QString typed = expandHome(Text1[1]->text());
    Text1[1]->setText(typed);
    if (!QFileInfo(QDir::fromNativeSeparators(typed)).isDir()) {
        const int answer = MessageBox::show(
            this,
            QStringLiteral(
                "The folder %1 does not exist. A backup of this item finds nothing to back up until "
                "it does.\n\nKeep this path all the same?")
                .arg(typed),
            MessageBox::Buttons::YesNo, MessageBox::Icon::Warning, QStringLiteral("Path not found"),
            MessageBox::No);
        if (answer != MessageBox::Yes) {
            Text1[1]->setFocus();
            Text1[1]->selectAll();
            return false;
        }
    }
    // The backup puts the mask right after the path, so a folder always ends with its separator.
    if (!typed.endsWith(Platform::pathSeparator()))
        Text1[1]->setText(typed + Platform::pathSeparator());
    m_pathTyped = false;
    return true;
}

void frmItem::Command2_Click()
{
    ItemCancelled = true;
    QDialog::reject();
}

void frmItem::reject()
{
    ErrorReport::runHandler(this, [this] { Command2_Click(); });
}

void frmItem::Command3_Click()
{
    clearMark(Text1[1]);
    // With no path yet, the chooser starts in the home folder, where the user's own folders are.
    QString start = expandHome(Text1[1]->text());
    if (start.isEmpty())
        start = QDir::toNativeSeparators(QDir::homePath());
    const auto chosen = FileDialog::getExistingDirectory(this, QStringLiteral("Select Path"), start);
    if (!chosen)
        return;
    // A folder always ends with its separator: the backup puts the mask right after it.
    QString folder = *chosen;
    if (!folder.endsWith(Platform::pathSeparator()))
        folder += Platform::pathSeparator();
    Text1[1]->setText(folder);
    m_pathTyped = false;
}

void frmItem::Text1_Click(int index)
{
    clearMark(Text1[index]);
}

QColor frmItem::background(const QLineEdit* box)
{
    return box->palette().color(QPalette::Base);
}

QColor frmItem::markColour()
{
    return QColor(255, 0, 0);
}

bool frmItem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < 6; ++i)
            if (watched == Text1[i] && Text1[i]->isEnabled())
                ErrorReport::runHandler(this, [this, i] { Text1_Click(i); });
    }
    return QDialog::eventFilter(watched, event);
}

void frmItem::mark(QLineEdit* box, const QString& reason)
{
    // The text stays readable on the mark, light scheme or dark: of the scheme's colours, the one that
    // stands out most from the red.
    QColor text = palette().color(QPalette::Text);
    for (const QPalette::ColorRole role :
         {QPalette::Base, QPalette::WindowText, QPalette::Window, QPalette::Dark, QPalette::Shadow}) {
        const QColor candidate = palette().color(role);
        if (contrastRatio(candidate, markColour()) > contrastRatio(text, markColour()))
            text = candidate;
    }
    QPalette marked = box->palette();
    marked.setColor(QPalette::Base, markColour());
    marked.setColor(QPalette::Text, text);
    box->setPalette(marked);
    // A screen reader hears what the colour says.
    box->setAccessibleDescription(reason);
}

void frmItem::clearMark(QLineEdit* box)
{
    QPalette plain = box->palette();
    plain.setColor(QPalette::Base, palette().color(QPalette::Base));
    plain.setColor(QPalette::Text, palette().color(QPalette::Text));
    box->setPalette(plain);
    for (int i = 0; i < 6; ++i)
        if (box == Text1[i])
            box->setAccessibleDescription(QString::fromLatin1(Descriptions[i]));
}
