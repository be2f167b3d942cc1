// SPDX-License-Identifier: GPL-3.0-or-later
#include "restore/frmRestore.h"

#include "journal/RunSummary.h"
#include "platform/Platform.h"
#include "restore/RestoreTreeModel.h"
#include "restore/StateLabel.h"
#include "restore/frmFileVersions.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/ReadablePlaceholder.h"
#include "vostral-zip/ArchiveListing.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Sets the widget's object name and hands the same pointer back, so a widget can be created, named
// and stored in one expression; the names let code find each widget with QObject::findChild.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

/// Whether an entry lies in a folder (both as the archive names them): the folder itself and what lies below
/// its separator, so that "docs-old" is not inside "docs".
bool inside(const QString& entry, const QString& folder)
{
    return entry == folder || entry.startsWith(folder + QLatin1Char('/'));
}

/// "1 file", "12 files".
QString files(qsizetype n)
{
    return RunSummary::filesText(n);
}

} // namespace

// The widgets must exist before the archive is opened, since openArchive fills the label, the
// state box and the tree model that buildControls creates.
frmRestore::frmRestore(const ItemArchive& archive, const BackupRowTexts& row, QWidget* parent)
    : QDialog(parent), m_archive(archive), m_row(row)
{
    buildControls();
    openArchive();
}

frmRestore::~frmRestore()
{
    // The comparing thread's function captures this window, so it is stopped and waited for before
    // the members it uses are destroyed.
    stopComparing();
}

void frmRestore::buildControls()
{
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(QStringLiteral("Restore %1").arg(m_row.name));
    setSizeGripEnabled(true);

    lblArchive = named(new QLabel(this), "lblArchive");
    lblArchive->setWordWrap(true);
    lblArchive->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The timeline comes first: which state of the archive is listed decides everything below it.
    lblState = named(new QLabel(QStringLiteral("State:"), this), "lblState");
    cboState = named(new QComboBox(this), "cboState");
    // As wide as the row allows, never wider: a long state's text is cut in the closed box (its list
    // shows it whole), so that a large font or a long date does not push the Versions button over it.
    cboState->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboState->setMinimumContentsLength(24);
    cboState->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cboState->setAccessibleDescription(QStringLiteral(
        "The states the archive keeps, one for each backup, newest first: the files listed and "
        "restored are those of the chosen state."));
    lblState->setBuddy(cboState);
    // Over AT-SPI a combo box is named by its current text; the label reaches screen readers as the
    // box's "labelled by" relation, through the buddy.
    cmdVersions = named(new QPushButton(QStringLiteral("&Versions\u2026"), this), "cmdVersions");
    cmdVersions->setAccessibleName(QStringLiteral("Versions of the file"));
    cmdVersions->setToolTip(QStringLiteral(
        "Lists the copies of the chosen file that the archive keeps, to restore one of them."));
    cmdVersions->setAutoDefault(false);
    actVersions = new QAction(QStringLiteral("&Versions\u2026"), this);
    actVersions->setObjectName(QStringLiteral("actVersions"));
    actVersions->setToolTip(cmdVersions->toolTip());
    lblVersions = named(new QLabel(this), "lblVersions");
    lblVersions->setWordWrap(true);
    lblVersions->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblVersions->hide();
    connect(cmdVersions, &QPushButton::clicked, actVersions, &QAction::trigger);
    connect(actVersions, &QAction::triggered, this, &frmRestore::showVersions);

    auto* filterLabel = new QLabel(QStringLiteral("&Find:"), this);
    txtFilter = named(new QLineEdit(this), "txtFilter");
    txtFilter->setPlaceholderText(QStringLiteral("Part of a file or folder name"));
    txtFilter->setClearButtonEnabled(true);
    txtFilter->setAccessibleName(QStringLiteral("Find"));
    filterLabel->setBuddy(txtFilter);
    chkWholeArchive =
        named(new QCheckBox(QStringLiteral("Show the w&hole archive"), this), "chkWholeArchive");
    chkWholeArchive->setToolTip(
        QStringLiteral("Shows what the archive holds outside this item's folder as well: the files of "
                       "another item whose name begins with the same word."));
    chkWholeArchive->setEnabled(false);

    m_model = new RestoreTreeModel(this);
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    m_filter->setFilterKeyColumn(RestoreTreeModel::NameColumn);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_filter->setRecursiveFilteringEnabled(true);
    m_filter->setAutoAcceptChildRows(true);
    tvFiles = named(new QTreeView(this), "tvFiles");
    tvFiles->setModel(m_filter);
    tvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvFiles->setUniformRowHeights(true);
    tvFiles->setAllColumnsShowFocus(true);
    tvFiles->setAccessibleName(QStringLiteral("Files in the archive"));
    tvFiles->setAccessibleDescription(
        QStringLiteral("Each file and folder of the archive, its size and date, and whether the file on the "
                       "disk is missing, the same or different."));
    QHeaderView* header = tvFiles->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(RestoreTreeModel::NameColumn, QHeaderView::Stretch);
    // The Size column gets the width of ten digits, enough for a byte count of up to ten digits in
    // the current font.
    const int digit = fontMetrics().horizontalAdvance(QStringLiteral("0"));
    header->resizeSection(RestoreTreeModel::SizeColumn, digit * 10);
    // The Modified column is as wide as one sample time in the locale's short format, with a
    // two-digit day, month, hour and minute, plus three digits of room.
    header->resizeSection(RestoreTreeModel::ModifiedColumn,
                          fontMetrics().horizontalAdvance(QLocale().toString(
                              QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat)) +
                              digit * 3);
    // The Disk column is as wide as a sample of its longest kind of text plus two digits of room.
    header->resizeSection(RestoreTreeModel::DiskColumn,
                          fontMetrics().horizontalAdvance(QStringLiteral("12 missing, 3 different")) +
                              digit * 2);
    // Matches may lie deep in the tree, so every folder is opened while something is being found;
    // clearing the text leaves the folders as they are.
    connect(txtFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter->setFilterFixedString(text);
        if (!text.isEmpty())
            tvFiles->expandAll();
    });

    auto* where = named(new QGroupBox(QStringLiteral("Restore to"), this), "fraWhere");
    optOriginal = named(new QRadioButton(QStringLiteral("&Where the files came from"), where), "optOriginal");
    optFolder = named(new QRadioButton(QStringLiteral("&Another folder:"), where), "optFolder");
    txtFolder = named(new QLineEdit(where), "txtFolder");
    txtFolder->setAccessibleName(QStringLiteral("Another folder"));
    txtFolder->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    cmdBrowse = named(new QPushButton(QStringLiteral("&Browse..."), where), "cmdBrowse");
    cmdBrowse->setAccessibleName(QStringLiteral("Browse for another folder"));
    // Return in Find or on a file must not open the folder chooser: no button of the window is the default.
    cmdBrowse->setAutoDefault(false);
    optOriginal->setChecked(true);
    auto* whereLayout = new QGridLayout(where);
    whereLayout->addWidget(optOriginal, 0, 0, 1, 3);
    whereLayout->addWidget(optFolder, 1, 0);
    whereLayout->addWidget(txtFolder, 1, 1);
    whereLayout->addWidget(cmdBrowse, 1, 2);
    whereLayout->setColumnStretch(1, 1);
    // Toggled fires when this option is checked and when it is unchecked, so switching between the
    // two options runs this once, and the disk is compared again at the new target.
    connect(optOriginal, &QRadioButton::toggled, this, [this] {
        updateCommands();
        compareWithDisk();
    });
    // Text typed into the folder box is compared only when the user leaves the box, and only if
    // that folder is the chosen target.
    connect(txtFolder, &QLineEdit::editingFinished, this, [this] {
        if (optFolder->isChecked())
            compareWithDisk();
    });
    // Typing into the box chooses "Another folder"; the toggle of the other option then starts a
    // comparison, and leaving the box starts another with the finished text.
    connect(txtFolder, &QLineEdit::textEdited, this, [this] { optFolder->setChecked(true); });
    connect(cmdBrowse, &QPushButton::clicked, this, &frmRestore::chooseFolder);

    prgRestore = named(new QProgressBar(this), "prgRestore");
    prgRestore->setAccessibleName(QStringLiteral("Progress"));
    // A range of 0 to 1 at value 0 shows an empty bar while nothing runs.
    prgRestore->setRange(0, 1);
    prgRestore->setValue(0);
    // The percentage shows only while a restore runs.
    prgRestore->setTextVisible(false);
    lblStatus = named(new QLabel(this), "lblStatus");
    lblStatus->setWordWrap(true);
    lblStatus->setAccessibleName(QStringLiteral("Status"));
    txtOutcome = named(new QPlainTextEdit(this), "txtOutcome");
    txtOutcome->setReadOnly(true);
    txtOutcome->setAccessibleName(QStringLiteral("What the last restore did"));
    txtOutcome->setPlaceholderText(QStringLiteral("What a restore did is told here."));
    // A few lines; the list of files takes the rest of the window's height.
    txtOutcome->setFixedHeight(fontMetrics().lineSpacing() * 4 + 2 * txtOutcome->frameWidth() +
                               int(2 * txtOutcome->document()->documentMargin()));
    txtOutcome->setTabChangesFocus(true);

    auto* buttons = new QDialogButtonBox(this);
    cmdRestoreSelected =
        named(new QPushButton(QStringLiteral("Restore &Selected"), this), "cmdRestoreSelected");
    cmdRestoreMissing = named(new QPushButton(QStringLiteral("Restore &Missing"), this), "cmdRestoreMissing");
    cmdRestoreAll = named(new QPushButton(QStringLiteral("Restore &Everything"), this), "cmdRestoreAll");
    cmdStop = named(new QPushButton(QStringLiteral("S&top"), this), "cmdStop");
    cmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "cmdClose");
    cmdRestoreSelected->setToolTip(
        QStringLiteral("Restores the chosen files and everything in the chosen folders."));
    cmdRestoreMissing->setToolTip(QStringLiteral("Restores every file that is missing on the disk."));
    cmdRestoreAll->setToolTip(QStringLiteral("Restores every file of the archive."));
    cmdStop->setToolTip(QStringLiteral("Stops the restore; files restored so far are complete."));
    for (QPushButton* b : {cmdRestoreSelected, cmdRestoreMissing, cmdRestoreAll, cmdStop, cmdClose})
        b->setAutoDefault(false);
    buttons->addButton(cmdRestoreSelected, QDialogButtonBox::ActionRole);
    buttons->addButton(cmdRestoreMissing, QDialogButtonBox::ActionRole);
    buttons->addButton(cmdRestoreAll, QDialogButtonBox::ActionRole);
    buttons->addButton(cmdStop, QDialogButtonBox::ActionRole);
    buttons->addButton(cmdClose, QDialogButtonBox::RejectRole);
    // Each restore command goes through whenCompared, so a click made while the disk is still
    // being compared waits for the comparison instead of being lost.
    connect(cmdRestoreSelected, &QPushButton::clicked, this,
            [this] { whenCompared(&frmRestore::restoreSelected); });
    connect(cmdRestoreMissing, &QPushButton::clicked, this,
            [this] { whenCompared(&frmRestore::restoreMissing); });
    connect(cmdRestoreAll, &QPushButton::clicked, this, [this] { whenCompared(&frmRestore::restoreAll); });
    // Showing or hiding the other item's files changes the entries and their prefix, so the disk
    // states must be found again.
    connect(chkWholeArchive, &QCheckBox::toggled, this, [this] {
        showEntries();
        compareWithDisk();
    });
    connect(cmdStop, &QPushButton::clicked, this, &frmRestore::stop);
    connect(cmdClose, &QPushButton::clicked, this, &frmRestore::reject);
    // Restore Selected depends on the selection and Versions on the current row, which can change
    // without each other, so both signals refresh the commands.
    connect(tvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmRestore::updateCommands);
    connect(tvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmRestore::updateCommands);

    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(lblState);
    stateRow->addWidget(cboState, 1);
    stateRow->addWidget(cmdVersions);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(txtFilter, 1);
    filterRow->addWidget(chkWholeArchive);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(prgRestore, 1);
    progressRow->addWidget(lblStatus, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblArchive);
    layout->addLayout(stateRow);
    layout->addWidget(lblVersions);
    layout->addLayout(filterRow);
    layout->addWidget(tvFiles, 1);
    layout->addWidget(where);
    layout->addLayout(progressRow);
    layout->addWidget(txtOutcome);
    layout->addWidget(buttons);

    m_job = new RestoreJob(this);
    // A maximum of at least 1 keeps the bar from a 0-to-0 range, which Qt draws as a busy
    // indicator, and done is clamped to total so the bar never overflows.
    connect(m_job, &RestoreJob::progress, this, [this](qint64 done, qint64 total) {
        prgRestore->setRange(0, int(std::max<qint64>(total, 1)));
        prgRestore->setValue(int(std::min(done, total)));
    });
    connect(m_job, &RestoreJob::finished, this, &frmRestore::restoreFinished);

    // About 125 average characters by 42 lines, cut to nine tenths of the primary screen's free
    // area, but never smaller than the layout needs; on a screen of 1000 by 700 free pixels the
    // window is at most 900 by 630.
    QSize size(fontMetrics().averageCharWidth() * 125, fontMetrics().lineSpacing() * 42);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size.expandedTo(minimumSizeHint()));
    makePlaceholderReadable(this);
    // Finding the file to restore is the first thing to do.
    txtFilter->setFocus();
}

// The window opens when the archive file exists and either its plain listing or its history can be
// read; the history is tried even when the listing fails, so an archive with a readable history
// still opens.
void frmRestore::openArchive()
{
    ArchiveListing listing;
    QString error;
    // The record of the last backup and the place a backup would put the archive are told apart in
    // the archive line.
    const QString source = m_archive.fromJournal ? QStringLiteral("written by its last backup")
                                                 : QStringLiteral("where its backup puts it");
    std::vector<EntryInfo> entries;
    const bool exists = QFileInfo::exists(m_archive.path);
    // The listing is opened only when the file exists, since the check runs first and stops the
    // expression.
    const bool readable = exists && listing.open(m_archive.path, error);
    if (exists)
        openHistory();
    if (m_hasVersions) {
        // The newest state as the record describes it: after a run that was cut off, the archive's own
        // directory may be that unfinished run's, which the archiver undoes before it extracts anything.
        m_state = m_history.states().back().number;
        entries = m_history.entriesOf(m_state);
    } else if (readable) {
        // Without a history the entries are those of the listing, the archive as it is now.
        entries = listing.entries();
    }
    if (!exists) {
        lblArchive->setText(QStringLiteral("The archive %1 (%2) does not exist: %3 has not been backed up "
                                           "there, or the backup drive is not connected.")
                                .arg(native(m_archive.path), source, m_row.name));
    } else if (!readable && !m_hasVersions) {
        lblArchive->setText(
            QStringLiteral("The archive %1 cannot be read: %2.").arg(native(m_archive.path), error));
    } else {
        m_opened = true;
        // Kept as the base text of the archive line: useEntries adds the count of entries outside
        // the item to it for each state shown.
        m_archiveText = QStringLiteral("Archive: %1 (%2), %3.")
                            .arg(native(m_archive.path), source, files(qsizetype(entries.size())));
        lblArchive->setText(m_archiveText);
    }
    // The note about earlier versions, set by openHistory, is shown only for an opened archive
    // without history; with history the state box stands in its place.
    lblVersions->setVisible(m_opened && !m_hasVersions);
    if (!m_opened) {
        lblStatus->setText(QStringLiteral("Nothing can be restored from this archive."));
        updateCommands();
        return;
    }
    // The item's folder as the archive names it (names are stored from the root).
    QString prefix = QDir::cleanPath(QDir::fromNativeSeparators(m_row.path));
    while (prefix.startsWith(QLatin1Char('/')))
        prefix.remove(0, 1);
    if (prefix == QLatin1String("."))
        prefix.clear();
    m_itemFolder = prefix;
    // The default for "Another folder" is the folder Restored in the home folder; "Where the files
    // came from" stays checked.
    txtFolder->setText(QDir::homePath() + QStringLiteral("/Restored"));
    // The order matters: useEntries counts entries against m_itemFolder, showEntries uses that
    // count to pick m_prefix, and the comparison uses m_prefix.
    useEntries(std::move(entries));
    showEntries();
    compareWithDisk();
}

void frmRestore::openHistory()
{
    QString error;
    // The history counts only when it opens and holds at least one state; otherwise the window
    // works on the plain listing.
    m_hasVersions = m_history.open(m_archive.path, error) && !m_history.states().empty();
    // Clearing and refilling the box would otherwise emit currentIndexChanged and run chooseState
    // with half-built data.
    const QSignalBlocker quiet(cboState);
    cboState->clear();
    if (m_hasVersions) {
        const std::vector<StoredState>& states = m_history.states();
        // The states are kept oldest first, so they are added from the back: the box lists the
        // newest first, each item holding its state number, and the first one is labelled as the
        // newest.
        for (auto state = states.rbegin(); state != states.rend(); ++state)
            cboState->addItem(StateLabel::of(*state, state == states.rbegin()),
                              QVariant::fromValue(qulonglong(state->number)));
        cboState->setCurrentIndex(0);
        // UniqueConnection keeps one connection if the history is opened more than once.
        connect(cboState, &QComboBox::currentIndexChanged, this, &frmRestore::chooseState,
                Qt::UniqueConnection);
        // The Versions action is also offered on the file list's context menu.
        tvFiles->addAction(actVersions);
        tvFiles->setContextMenuPolicy(Qt::ActionsContextMenu);
    } else if (!error.isEmpty()) {
        lblVersions->setText(
            QStringLiteral("The archive's earlier states cannot be read: %1. Its newest state is shown.")
                .arg(error));
    } else if (!Platform::isOwnArchiver(m_archive.program)) {
        lblVersions->setText(QStringLiteral("Your own archiver keeps only the newest state: earlier versions "
                                            "are kept by Vostral's own archiver only."));
    } else {
        lblVersions->setText(QStringLiteral("This archive keeps only its newest state."));
    }
    // The state row appears only when there are states to choose from.
    for (QWidget* w : {static_cast<QWidget*>(lblState), static_cast<QWidget*>(cboState),
                       static_cast<QWidget*>(cmdVersions)})
        w->setVisible(m_hasVersions);
}

void frmRestore::chooseState(int index)
{
    // An index of -1, as after clearing the box, gives an empty item whose number reads as 0; it
    // is ignored, as are the state already shown and any change during a restore.
    const uint64_t state = cboState->itemData(index).toULongLong();
    if (index < 0 || state == m_state || isRestoring())
        return;
    m_state = state;
    // A command still waiting for the comparison was meant for the state listed before, so it is
    // dropped.
    m_pending = nullptr;
    useEntries(m_history.entriesOf(state));
    showEntries();
    compareWithDisk();
}

void frmRestore::useEntries(std::vector<EntryInfo> entries)
{
    m_allEntries = std::move(entries);
    const QString& prefix = m_itemFolder;
    // For example with folder "home/ann/docs", the entries "home/ann/docs/a" and
    // "home/ann/docs-old/b" give one entry outside; an empty folder means everything belongs to
    // the item, so nothing is outside.
    m_outside = prefix.isEmpty() ? 0
                                 : std::count_if(m_allEntries.begin(), m_allEntries.end(),
                                                 [&](const EntryInfo& e) { return !inside(e.name, prefix); });
    // Two items whose names begin with the same word share an archive: the other item's files are
    // hidden until asked for.
    chkWholeArchive->setEnabled(m_outside > 0);
    // Built afresh from the base text each time, so the note about the shared archive never
    // repeats.
    QString text = m_archiveText;
    if (m_outside > 0)
        text += QStringLiteral(" %1 of them lie outside %2: the archive is shared with another item.")
                    .arg(QLocale().toString(m_outside), native(QLatin1Char('/') + prefix));
    lblArchive->setText(text);
}

void frmRestore::showEntries()
{
    // An empty item folder means the item is the whole archive, so there is nothing to hide.
    const bool whole = chkWholeArchive->isChecked() || m_itemFolder.isEmpty();
    std::vector<EntryInfo> shown;
    if (whole) {
        shown = m_allEntries;
    } else {
        std::copy_if(m_allEntries.begin(), m_allEntries.end(), std::back_inserter(shown),
                     [&](const EntryInfo& e) { return inside(e.name, m_itemFolder); });
    }
    // When every entry shown lies inside the item's folder, its contents are restored into the item's
    // folder itself, so that nothing above it on the disk matters, and the tree starts at that folder.
    m_prefix = whole && m_outside > 0 ? QString() : m_itemFolder;
    optOriginal->setText(
        QStringLiteral("&Where the files came from (%1)")
            .arg(native(m_prefix.isEmpty() ? QStringLiteral("/") : QLatin1Char('/') + m_prefix)));
    m_model->setEntries(std::move(shown), m_prefix);
    expandToItem();
}

// Goes down through folders that each hold a single row, so a tree home, ann, docs opens to the
// files of docs; where the top already holds several rows, nothing opens.
void frmRestore::expandToItem()
{
    // Open the folders down to where the item's files begin.
    QModelIndex at;
    if (m_filter->rowCount(at) == 0)
        return;
    while (m_filter->rowCount(at) == 1) {
        at = m_filter->index(0, 0, at);
        tvFiles->expand(at);
    }
    if (m_filter->rowCount(at) > 0)
        tvFiles->setCurrentIndex(m_filter->index(0, 0, at));
    tvFiles->selectionModel()->clearSelection();
}

// Returns the folder the files go to, with forward slashes, or an empty string when "Another
// folder" is chosen and its box is blank; callers treat empty as no target.
QString frmRestore::targetFolder() const
{
    if (optOriginal->isChecked())
        return m_prefix.isEmpty() ? QStringLiteral("/") : QLatin1Char('/') + m_prefix;
    const QString folder = txtFolder->text().trimmed();
    // Native separators and trailing or doubled slashes are cleaned, so "/home/ann/Restored/"
    // becomes "/home/ann/Restored".
    return folder.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(folder));
}

// Where an entry lands on the disk: the part of its name below m_prefix is put under the target
// folder; the entry is expected to lie within m_prefix.
QString frmRestore::diskPath(const QString& entryName) const
{
    QString below = entryName;
    if (!m_prefix.isEmpty())
        below = entryName.mid(m_prefix.size() + 1);
    const QString target = targetFolder();
    return QDir::cleanPath(target + QLatin1Char('/') + below);
}

bool frmRestore::isRestoring() const
{
    return m_job->isRunning();
}

// Sets the running comparison's stop flag and blocks until its thread ends; the thread checks the
// flag before each entry it compares, but opening the listing is not interrupted.
void frmRestore::stopComparing()
{
    if (!m_comparing)
        return;
    m_stopComparing->store(true);
    m_comparing->wait();
    // The thread object deletes itself once finished, through the deleteLater connection made when
    // it was started.
    m_comparing = nullptr;
}

// Finds for each entry shown whether its place on the disk is missing, the same, different or
// unusable, on a thread beside the window; applyStates receives the result, and restore commands
// wait until it is known.
void frmRestore::compareWithDisk()
{
    if (!m_opened)
        return;
    stopComparing();
    const QString target = targetFolder();
    // The prefix and target compared are remembered: a restore uses m_from so its request matches
    // the comparison, and whenCompared compares again when the target has changed since.
    m_from = m_prefix;
    m_comparedTarget = target;
    // Each comparison gets a new generation number; results of an earlier one that arrive late are
    // ignored by applyStates.
    const int generation = ++m_generation;
    // Until the new states arrive the model knows none, so restore refuses to run and whenCompared
    // holds commands back.
    m_model->forgetStates();
    lblStatus->setText(QStringLiteral("Comparing the archive with the disk\u2026"));
    updateCommands();
    if (target.isEmpty()) {
        lblStatus->setText(QStringLiteral("Name the folder to restore into."));
        return;
    }
    // The thread gets its own copy of the names, in the model's order, so it never reads the
    // model, and its results line up with the model's entries by index.
    std::vector<QString> names;
    names.reserve(m_model->entries().size());
    for (const EntryInfo& e : m_model->entries())
        names.push_back(e.name);
    auto stopFlag = std::make_shared<std::atomic<bool>>(false);
    m_stopComparing = stopFlag;
    const QString archive = m_archive.path;
    const QString prefix = m_prefix;
    const uint64_t state = m_state;
    // Reading the files to compare them takes a while for a large tree: it runs beside the window.
    m_comparing = QThread::create([this, archive, state, target, prefix, names, stopFlag, generation] {
        ArchiveListing listing;
        QString error;
        // Every entry starts as Unsafe, so an entry the archive no longer holds, or an archive
        // that cannot be opened, leaves entries that restore refuses.
        std::vector<DiskState> states(names.size(), DiskState::Unsafe);
        // A state number of 0 opens the archive's plain listing; any other number opens that
        // stored state.
        if (state == 0 ? listing.open(archive, error) : listing.openState(archive, state, error)) {
            listing.setTarget(target, prefix);
            // The archive may have been written again since it was listed: entries are found by name.
            QHash<QString, size_t> byName;
            // If two entries share a name, inserting replaces the earlier one, so the later entry
            // is the one compared.
            for (size_t i = 0; i < listing.entries().size(); ++i)
                byName.insert(listing.entries()[i].name, i);
            for (size_t i = 0; i < names.size() && !stopFlag->load(); ++i) {
                const auto found = byName.constFind(names[i]);
                if (found != byName.constEnd())
                    states[i] = listing.compare(listing.entries()[*found]);
            }
        }
        // A stopped comparison posts nothing, so no half-finished states reach the window.
        if (stopFlag->load())
            return;
        // The result is handed to the window's own thread through its event queue, with a copy of
        // the states.
        QMetaObject::invokeMethod(
            this, [this, generation, states] { applyStates(generation, states); }, Qt::QueuedConnection);
    });
    connect(m_comparing, &QThread::finished, m_comparing, &QObject::deleteLater);
    // Low priority keeps the reading of files from slowing the window.
    m_comparing->start(QThread::LowPriority);
}

void frmRestore::applyStates(int generation, const std::vector<DiskState>& states)
{
    // The states are indexed like the model's entries at the time of the comparison; every change
    // of the entries is followed in the same call by a new comparison, which raises the
    // generation, so a matching generation means the indices still fit.
    if (generation != m_generation)
        return;
    // This thread has ended its work and deletes itself; the pointer is cleared so stopComparing
    // does not wait on it.
    m_comparing = nullptr;
    m_model->setStates(states);
    qsizetype missing = 0, different = 0;
    for (size_t i = 0; i < states.size(); ++i) {
        // Folders are not counted, so the totals tell files only.
        if (m_model->entries()[i].isFolder)
            continue;
        missing += states[i] == DiskState::Missing;
        different += states[i] == DiskState::Different;
    }
    // While a restore runs the status line tells its progress, so the totals are not written over
    // it.
    if (!isRestoring())
        lblStatus->setText(m_model->entries().empty()
                               ? QStringLiteral("The archive holds nothing from %1; \"Show the whole "
                                                "archive\" lists what it holds.")
                                     .arg(native(QLatin1Char('/') + m_itemFolder))
                               : QStringLiteral("%1 missing, %2 different from the archive.")
                                     .arg(files(missing), QLocale().toString(different)));
    updateCommands();
    emit compared();
    // A command held back by whenCompared runs now, once; exchange clears it first so it cannot
    // run twice.
    if (const auto pending = std::exchange(m_pending, nullptr))
        whenCompared(pending);
}

// Runs a restore command at once when the disk states for the current target are known, and
// otherwise keeps it in m_pending to run when the comparison ends; a second command given while
// waiting replaces the first.
void frmRestore::whenCompared(void (frmRestore::*command)())
{
    if (isRestoring() || !m_opened || targetFolder().isEmpty())
        return;
    // A folder typed into "Another folder" and not yet compared (the click that left the box started the
    // comparison): compare first, then run the command the user asked for.
    if (targetFolder() != m_comparedTarget)
        compareWithDisk();
    // The comparison started just above, or one still running, leaves the states unknown, so the
    // command waits.
    if (!m_model->statesKnown()) {
        m_pending = command;
        lblStatus->setText(QStringLiteral("Comparing the archive with the disk; the restore starts when "
                                          "that is done\u2026"));
        return;
    }
    (this->*command)();
}

void frmRestore::updateCommands()
{
    const bool busy = isRestoring();
    // While the disk is compared the commands stay available: one given then waits for the comparison.
    const bool ready = m_opened && !busy && !targetFolder().isEmpty() && !m_model->entries().empty();
    cmdRestoreSelected->setEnabled(ready && tvFiles->selectionModel()->hasSelection());
    cmdRestoreMissing->setEnabled(ready);
    cmdRestoreAll->setEnabled(ready);
    cmdStop->setEnabled(busy);
    cmdClose->setEnabled(!busy);
    cboState->setEnabled(m_hasVersions && !busy);
    // Versions needs a history and a current row that is a file, not a folder.
    const bool versions = m_hasVersions && !busy && currentFile() >= 0;
    actVersions->setEnabled(versions);
    cmdVersions->setEnabled(versions);
    for (QWidget* w : {static_cast<QWidget*>(optOriginal), static_cast<QWidget*>(optFolder),
                       static_cast<QWidget*>(txtFolder), static_cast<QWidget*>(cmdBrowse)})
        w->setEnabled(m_opened && !busy);
}

void frmRestore::chooseFolder()
{
    const std::optional<QString> folder =
        FileDialog::getExistingDirectory(this, QStringLiteral("Restore into"), txtFolder->text());
    // No folder is returned when the user cancels the chooser; the target then stays as it was.
    if (!folder)
        return;
    // Setting the text from code does not emit textEdited, so the option is chosen here.
    txtFolder->setText(*folder);
    optFolder->setChecked(true);
    // If "Another folder" was not chosen before, the toggle above has already started a comparison
    // and this call starts it again; if it was chosen, the toggle does not fire and only this call
    // compares.
    compareWithDisk();
}

void frmRestore::restoreSelected()
{
    QModelIndexList rows;
    // The selected rows belong to the filter, so each is mapped to the tree model; entriesUnder
    // then gives the entries of those rows and of everything below the folders among them.
    for (const QModelIndex& row : tvFiles->selectionModel()->selectedRows())
        rows << m_filter->mapToSource(row);
    restore(m_model->entriesUnder(rows), false);
}

void frmRestore::restoreMissing()
{
    // Every entry is passed; missingOnly leaves files that differ from the archive alone, while
    // missing ones are written.
    restore(m_model->allEntries(), true);
}

void frmRestore::restoreAll()
{
    restore(m_model->allEntries(), false);
}

void frmRestore::stop()
{
    if (!isRestoring())
        return;
    lblStatus->setText(QStringLiteral("Stopping\u2026"));
    m_job->cancel();
}

void frmRestore::reject()
{
    // Escape while a restore runs stops it; the window closes only once nothing runs.
    if (isRestoring()) {
        stop();
        return;
    }
    QDialog::reject();
}

// Sorts the entries by their compared disk state into those written, replaced, kept, left alone
// and refused, asking about each file that differs unless told otherwise, then starts the job; the
// sorted lists feed the report written by restoreFinished.
void frmRestore::restore(const QList<int>& entries, bool missingOnly)
{
    // Without known disk states nothing is sorted; whenCompared holds a command back until they
    // are known.
    if (isRestoring() || !m_model->statesKnown() || entries.isEmpty())
        return;
    const QString target = targetFolder();
    if (target.isEmpty())
        return;
    RestoreJob::Request request;
    request.program = m_archive.program;
    request.archive = m_archive.path;
    request.target = target;
    request.from = m_from;
    request.state = m_state;
    m_keptByChoice.clear();
    m_keptByRule.clear();
    m_refused.clear();
    m_sameBefore = 0;
    // No value means ask about each different file; true means Replace All was chosen and false
    // means Keep All, for the files that follow.
    std::optional<bool> replaceAll;
    for (int i : entries) {
        const EntryInfo& e = m_model->entries()[size_t(i)];
        switch (m_model->state(i)) {
        // An entry the comparison never reached, or whose place on the disk it would not touch, is
        // refused and reported, with the entry's own reason when it has one.
        case RestoreTreeModel::State::Unknown:
        case RestoreTreeModel::State::Unsafe:
            m_refused.append({e.name, e.refusal.isEmpty()
                                          ? QStringLiteral("its place on the disk is reached through a "
                                                           "symbolic link or a file")
                                          : e.refusal});
            break;
        case RestoreTreeModel::State::Same:
            // Folders already there are not counted among the files already as in the archive.
            if (!e.isFolder)
                ++m_sameBefore;
            break;
        case RestoreTreeModel::State::Missing:
            // The entry of the folder restored into is that folder itself, which the archiver makes anyway:
            // handed over, it would be told as a file already there.
            if (!(e.isFolder && !m_from.isEmpty() && e.name == m_from))
                request.write << e.name;
            break;
        case RestoreTreeModel::State::Different: {
            if (e.isFolder) {
                // A folder that differs is never replaced: it is only reported as left alone.
                m_keptByRule << e.name;
                break;
            }
            if (missingOnly) {
                m_keptByRule << e.name;
                break;
            }
            bool replace = replaceAll.value_or(false);
            if (!replaceAll) {
                // The answers are 0 Replace, 1 Replace All, 2 Keep and 3 Keep All; anything else,
                // such as Cancel, abandons the whole restore before anything is written.
                switch (askReplace(e, true)) {
                case 0:
                    replace = true;
                    break;
                case 1:
                    replace = true;
                    replaceAll = true;
                    break;
                case 2:
                    break;
                case 3:
                    replaceAll = false;
                    break;
                default:
                    lblStatus->setText(QStringLiteral("Nothing was restored."));
                    return;
                }
            }
            if (replace)
                request.replace << e.name;
            else
                m_keptByChoice << e.name;
            break;
        }
        }
    }
    startRestore(request);
}

// Asks whether a file on the disk that differs from the archive's should be replaced, showing both
// sizes and times and which is newer, and returns 0 Replace, 1 Replace All, 2 Keep, 3 Keep All or
// another value for Cancel.
int frmRestore::askReplace(const EntryInfo& entry, bool several)
{
    const QString path = diskPath(entry.name);
    const QFileInfo disk(path);
    const QLocale locale;
    // An archive keeps times to two seconds: only a larger gap makes one of them newer.
    const qint64 diskTime = disk.lastModified().toSecsSinceEpoch();
    // For example, a disk time of 1005 seconds against an archive time of 1000 makes the disk
    // newer, while 1001 against 1000 makes neither newer and adds no line.
    const bool diskNewer = diskTime > entry.modified + 2;
    const bool archiveNewer = entry.modified > diskTime + 2;
    const QString newer = diskNewer ? QStringLiteral("The file on the disk is newer than the archive's.\n\n")
                          : archiveNewer
                              ? QStringLiteral("The archive's file is newer than the one on the disk.\n\n")
                              : QString();
    const QStringList answers =
        several ? QStringList{QStringLiteral("&Replace"), QStringLiteral("Replace &All"),
                              QStringLiteral("&Keep"), QStringLiteral("Keep A&ll"), QStringLiteral("Cancel")}
                : QStringList{QStringLiteral("&Replace"), QStringLiteral("&Keep")};
    // When the disk's file is newer the default answer is Keep, third of five or second of two;
    // otherwise it is Replace.
    const int answer = MessageBox::choose(
        this,
        QStringLiteral("%1 on the disk is not the same as in the archive.\n\nOn the disk: %2, modified "
                       "%3\nIn the archive: %4, modified %5\n\n%6Replace it with the file from the archive?")
            .arg(native(path), RunSummary::sizeText(disk.size()),
                 locale.toString(disk.lastModified(), QLocale::ShortFormat),
                 RunSummary::sizeText(qint64(entry.size)),
                 locale.toString(QDateTime::fromSecsSinceEpoch(entry.modified), QLocale::ShortFormat), newer),
        answers, MessageBox::Icon::Warning, QStringLiteral("Replace File?"),
        diskNewer ? (several ? 2 : 1) : 0);
    // Keep, for one file alone, is the third answer of the question about several.
    return !several && answer == 1 ? 2 : answer;
}

void frmRestore::startRestore(const RestoreJob::Request& request)
{
    // The target and state are kept for the report, since the window's choices may change before
    // the job finishes.
    m_restoreTarget = request.target;
    m_restoreState = request.state;
    txtOutcome->clear();
    // With nothing to write or replace the job is not started; the report is written at once and
    // still lists what was refused, kept or already there.
    if (request.replace.isEmpty() && request.write.isEmpty()) {
        restoreFinished(RestoreJob::Report{});
        return;
    }
    // The range counts the files handed to the job; its progress signal then sets the range from
    // the job's own totals.
    prgRestore->setRange(0, int(request.replace.size() + request.write.size()));
    prgRestore->setValue(0);
    prgRestore->setTextVisible(true);
    lblStatus->setText(
        QStringLiteral("Restoring %1 into %2\u2026")
            .arg(files(request.replace.size() + request.write.size()), native(request.target)));
    m_job->start(request);
    updateCommands();
    cmdStop->setFocus();
}

// Returns the tree model's index of the entry on the current row, or -1 when there is no current
// row or it is a folder.
int frmRestore::currentFile() const
{
    const int entry = m_model->entryAt(m_filter->mapToSource(tvFiles->currentIndex()));
    return entry >= 0 && !m_model->entries()[size_t(entry)].isFolder ? entry : -1;
}

void frmRestore::showVersions()
{
    // Only files have versions, and the history must be open; nothing is offered during a restore.
    const int entry = currentFile();
    if (!m_hasVersions || entry < 0 || isRestoring())
        return;
    const QString name = m_model->entries()[size_t(entry)].name;
    // The dialog shows where the file goes on the disk with the current target, and lists the
    // copies the history keeps under the entry's name.
    frmFileVersions dialog(native(diskPath(name)), m_history.versionsOf(name), this);
    // The dialog may be accepted with no row current, so the chosen copy is checked as well.
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return;
    restoreVersion(name, *dialog.chosen());
}

// Restores one copy of one file, from the state the copy belongs to, into the window's current
// target, compared with the disk the same way as a restore of many files.
void frmRestore::restoreVersion(const QString& entryName, const FileVersion& version)
{
    if (isRestoring() || !m_opened)
        return;
    const QString target = targetFolder();
    if (target.isEmpty()) {
        lblStatus->setText(QStringLiteral("Name the folder to restore into."));
        return;
    }
    // The copy is the entry of that name in the state that first held it; it is compared with the disk
    // where the window restores to now, as every restore is.
    ArchiveListing listing;
    QString error;
    // The copy is read from its own stored state, which need not be the state listed in the
    // window.
    if (!listing.openState(m_archive.path, version.state, error)) {
        lblStatus->setText(
            QStringLiteral("The copy of %1 cannot be read: %2.").arg(native(diskPath(entryName)), error));
        return;
    }
    const auto& entries = listing.entries();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const EntryInfo& e) { return e.name == entryName && !e.isFolder; });
    if (found == entries.end()) {
        lblStatus->setText(
            QStringLiteral("The archive no longer keeps that copy of %1.").arg(native(diskPath(entryName))));
        return;
    }
    // The comparison uses m_from, the prefix of the last disk comparison, so the copy lands where
    // that entry of the list would.
    listing.setTarget(target, m_from);
    RestoreJob::Request request;
    request.program = m_archive.program;
    request.archive = m_archive.path;
    request.target = target;
    request.from = m_from;
    request.state = version.state;
    m_keptByChoice.clear();
    m_keptByRule.clear();
    m_refused.clear();
    m_sameBefore = 0;
    switch (listing.compare(*found)) {
    case DiskState::Unsafe:
        m_refused.append({entryName, found->refusal.isEmpty()
                                         ? QStringLiteral("its place on the disk is reached through a "
                                                          "symbolic link or a file")
                                         : found->refusal});
        break;
    case DiskState::Same:
        ++m_sameBefore;
        break;
    case DiskState::Missing:
        request.write << entryName;
        break;
    case DiskState::Different:
        // Only Replace, answer 0, replaces the file; Keep or closing the question keeps it.
        if (askReplace(*found, false) == 0)
            request.replace << entryName;
        else
            m_keptByChoice << entryName;
        break;
    }
    startRestore(request);
}

// Writes what the last restore did into the outcome box and status line from the job's report and
// the lists kept by restore or restoreVersion, then compares the disk again.
void frmRestore::restoreFinished(const RestoreJob::Report& report)
{
    QStringList lines;
    const QLocale locale;
    if (!report.stopped.isEmpty()) {
        QString why = report.stopped;
        if (!why.isEmpty())
            why[0] = why[0].toUpper();
        if (!why.endsWith(QLatin1Char('.')))
            why += QLatin1Char('.');
        lines << QStringLiteral(
                     "Stopped: %1 Files restored before the stop are complete; the others were not "
                     "restored.")
                     .arg(why);
    }
    // A restore from an earlier state says which; one from the newest reads as from any archive.
    const StoredState* from = m_hasVersions && m_restoreState != m_history.states().back().number
                                  ? m_history.state(m_restoreState)
                                  : nullptr;
    lines << (from
                  ? QStringLiteral("Restored into %1 from the state of %2: %3.")
                        .arg(native(m_restoreTarget), StateLabel::moment(from->time), files(report.extracted))
                  : QStringLiteral("Restored into %1: %2.")
                        .arg(native(m_restoreTarget), files(report.extracted)));
    // Files found equal before the restore and those the job found already there are told
    // together.
    if (const qint64 same = m_sameBefore + report.alreadyThere)
        lines << QStringLiteral("Already as in the archive, left alone: %1.").arg(files(same));
    // Adds a heading with its count and, below it, one indented line for each item: its place on
    // the disk and, when there is one, its reason.
    auto list = [&](const QString& heading, const QList<QPair<QString, QString>>& items) {
        if (items.isEmpty())
            return;
        lines << heading.arg(locale.toString(items.size()));
        for (const auto& item : items)
            lines << QStringLiteral("    %1%2")
                         .arg(native(diskPath(item.first)),
                              item.second.isEmpty() ? QString() : QStringLiteral(": ") + item.second);
    };
    auto names = [](const QStringList& n) {
        QList<QPair<QString, QString>> items;
        for (const QString& name : n)
            items.append({name, QString()});
        return items;
    };
    // Problems the job met and entries refused before it started are told together as not
    // restored.
    list(QStringLiteral("Not restored (%1):"), report.problems + m_refused);
    list(QStringLiteral("Kept as they are on the disk, as you chose (%1):"), names(m_keptByChoice));
    list(QStringLiteral("Left as they are: they differ from the archive, and only missing files were "
                        "restored (%1):"),
         names(m_keptByRule));
    txtOutcome->setPlainText(lines.join(QLatin1Char('\n')));
    const qsizetype notRestored = report.problems.size() + m_refused.size();
    lblStatus->setText(!report.stopped.isEmpty() ? QStringLiteral("Stopped.")
                       : notRestored > 0 ? QStringLiteral("Done; %1 not restored.").arg(files(notRestored))
                                         : QStringLiteral("Done."));
    prgRestore->setRange(0, 1);
    // A finished restore leaves the bar full; a stopped one leaves it empty.
    prgRestore->setValue(report.stopped.isEmpty() ? 1 : 0);
    prgRestore->setTextVisible(false);
    updateCommands();
    // The disk has changed: compare it again.
    compareWithDisk();
    txtOutcome->setFocus();
    emit restoreEnded();
}
