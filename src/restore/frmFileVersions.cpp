// SPDX-License-Identifier: GPL-3.0-or-later
#include "restore/frmFileVersions.h"

#include "journal/RunSummary.h"
#include "restore/StateLabel.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// Row i of the list shows m_versions[i], and chosen() relies on that. The dialog keeps the
// versions, so its pointer stays valid while the dialog lives. Accepting means Restore This
// Version was pressed, and the caller then reads chosen().
frmFileVersions::frmFileVersions(const QString& path, std::vector<FileVersion> versions, QWidget* parent)
    : QDialog(parent), m_versions(std::move(versions))
{
    setObjectName(QStringLiteral("frmFileVersions"));
    setWindowTitle(QStringLiteral("Versions of %1").arg(QFileInfo(path).fileName()));
    setSizeGripEnabled(true);

    lblFile = new QLabel(this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setWordWrap(true);
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With no versions only the label changes: the list stays empty, and the restore button is
    // disabled because chosen() finds nothing.
    lblFile->setText(
        m_versions.empty()
            ? QStringLiteral("The archive keeps no copy of %1.").arg(path)
            : QStringLiteral("The copies of %1 that the archive keeps, newest first:").arg(path));

    lvVersions = new QTreeWidget(this);
    lvVersions->setObjectName(QStringLiteral("lvVersions"));
    lvVersions->setRootIsDecorated(false);
    lvVersions->setUniformRowHeights(true);
    lvVersions->setAllColumnsShowFocus(true);
    lvVersions->setSelectionMode(QAbstractItemView::SingleSelection);
    lvVersions->setHeaderLabels(
        {QStringLiteral("Backed up"), QStringLiteral("Size"), QStringLiteral("Modified")});
    lvVersions->setAccessibleName(QStringLiteral("Versions of the file"));
    lvVersions->setAccessibleDescription(QStringLiteral(
        "Each copy of the file that the archive keeps: the backup that stored it, its size and "
        "the date the file had then."));
    const QLocale locale;
    // Rows are added in the order the versions came, without sorting.
    for (const FileVersion& version : m_versions) {
        auto* row = new QTreeWidgetItem(lvVersions);
        row->setText(0, StateLabel::moment(version.stateTime));
        row->setText(1, RunSummary::sizeText(qint64(version.size)));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(2,
                     locale.toString(QDateTime::fromSecsSinceEpoch(version.modified), QLocale::ShortFormat));
    }
    // Each column as wide as its widest text, and a little room between them.
    const int gap = fontMetrics().averageCharWidth() * 3;
    for (int column = 0; column < lvVersions->columnCount(); ++column) {
        lvVersions->resizeColumnToContents(column);
        lvVersions->setColumnWidth(column, lvVersions->columnWidth(column) + gap);
    }
    lvVersions->header()->setStretchLastSection(true);

    cmdRestoreVersion = new QPushButton(QStringLiteral("&Restore This Version"), this);
    cmdRestoreVersion->setObjectName(QStringLiteral("cmdRestoreVersion"));
    cmdRestoreVersion->setToolTip(
        QStringLiteral("Restores the chosen copy where the Restore window restores to; a different file "
                       "there is replaced only when you say so."));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Return on a row must not restore by itself: no button is the default (an accepting button of the box
    // would become it).
    for (QPushButton* b : {cmdRestoreVersion, cmdClose})
        b->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cmdRestoreVersion, QDialogButtonBox::ActionRole);
    buttons->addButton(cmdClose, QDialogButtonBox::RejectRole);
    // Restore only closes the dialog as accepted; the restoring itself is left to whoever reads
    // chosen() after exec.
    connect(cmdRestoreVersion, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    // The button follows the current row, so it is disabled whenever no row is current.
    connect(lvVersions, &QTreeWidget::currentItemChanged, this,
            [this] { cmdRestoreVersion->setEnabled(chosen() != nullptr); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFile);
    layout->addWidget(lvVersions, 1);
    layout->addWidget(buttons);

    // The first row is current at once, so Restore works without a click; with no rows the next
    // line disables it.
    if (lvVersions->topLevelItemCount() > 0)
        lvVersions->setCurrentItem(lvVersions->topLevelItem(0));
    cmdRestoreVersion->setEnabled(chosen() != nullptr);
    // Room for a dozen copies before the list scrolls, beside the label and the buttons.
    const int rows = std::min<int>(int(m_versions.size()), 12);
    resize(QSize(fontMetrics().averageCharWidth() * 70, fontMetrics().lineSpacing() * (rows * 3 / 2 + 9))
               .expandedTo(minimumSizeHint()));
    lvVersions->setFocus();
}

const FileVersion* frmFileVersions::chosen() const
{
    // With no current item the row is -1, so no version is returned.
    const int row = lvVersions->indexOfTopLevelItem(lvVersions->currentItem());
    return row >= 0 && size_t(row) < m_versions.size() ? &m_versions[size_t(row)] : nullptr;
}
