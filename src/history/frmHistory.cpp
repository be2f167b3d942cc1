// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/frmHistory.h"

#include "backup/ItemStatus.h"
#include "backup/Overdue.h"
#include "backup/OverdueCheck.h"
#include "catalogue/Catalogue.h"
#include "history/HistoryModel.h"
#include "history/ProblemListModel.h"
#include "journal/RunJournal.h"
#include "journal/RunMonitor.h"
#include "journal/RunSummary.h"
#include "ui/ErrorReport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Names the widget and hands back the same pointer, so a widget can be made, named and stored in
// one expression.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A QTreeView set up as a flat table: no root decoration or expanding, one whole row selected at a
// time and no editing. Uniform row heights let the view size rows without measuring each one.
QTreeView* tableView(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* view = named(new QTreeView(parent), name);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAccessibleName(accessibleName);
    return view;
}

QLineEdit* readOnlyField(QWidget* parent, const char* name)
{
    auto* field = named(new QLineEdit(parent), name);
    field->setReadOnly(true);
    return field;
}

// An invalid moment shows as an empty field; a valid one is turned to local time and written in
// the system locale's long format.
QString momentText(const QDateTime& moment)
{
    return moment.isValid() ? QLocale::system().toString(moment.toLocalTime(), QLocale::LongFormat)
                            : QString();
}

} // namespace

frmHistory::frmHistory(Catalogue& catalogue, std::optional<qint64> itemId, const QString& itemName,
                       RunMonitor* monitor, QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue), m_model(new HistoryModel(catalogue, itemId, this)),
      m_problems(new ProblemListModel(this)), m_monitor(monitor)
{
    buildControls(itemId ? QStringLiteral("History of %1").arg(itemName) : QStringLiteral("History"));
    // With no monitor handed in, the window makes one of its own, parented to the window, so runs
    // that start or end while it is open still reach runChanged.
    if (!m_monitor) {
        m_monitor = new RunMonitor(catalogue.store(), this);
        m_monitor->latestRuns();
        m_monitor->start();
    }
    // runChanged keeps both the list (through the model's showRun) and the detail pane up to date.
    connect(m_monitor, &RunMonitor::runChanged, this, &frmHistory::runChanged);
    // The overdue line is filled once at opening with the clock's current time; like every handler
    // here it runs inside ErrorReport::runHandler.
    ErrorReport::runHandler(this, [this] { showOverdue(QDateTime::currentDateTimeUtc()); });
    // The first page, so that the window opens with its newest runs and the newest selected.
    if (m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
    // Making row 0 current fires currentRowChanged, which fills the details; with no rows no
    // signal comes, so showSelectedRun is called directly and, with no valid index, empties every
    // field.
    if (m_model->rowCount() > 0)
        tvRuns->setCurrentIndex(m_model->index(0, 0));
    else
        showSelectedRun();
}

frmHistory::~frmHistory() = default;

// The item comes from the model, which keeps it for its paging.
std::optional<qint64> frmHistory::itemId() const
{
    return m_model->itemId();
}

// Every item's status at `now` with the overdue limit; a window for one item keeps only the status
// whose row key parses to that item. The label hides when listLine gives empty text.
void frmHistory::showOverdue(const QDateTime& now)
{
    QList<ItemStatus> items = ItemStatus::all(m_catalogue, now, Overdue::limitDays());
    if (const std::optional<qint64> item = itemId())
        items.removeIf([item](const ItemStatus& status) { return ParseItemId(status.row.key) != *item; });
    const QString line = OverdueCheck::listLine(OverdueCheck::overdueItems(items));
    lblOverdue->setText(line);
    lblOverdue->setVisible(!line.isEmpty());
}

void frmHistory::buildControls(const QString& title)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(title);
    // These flags make the dialog a top-level window with its own title bar and minimise, maximise
    // and close buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    lblOverdue = named(new QLabel(this), "lblOverdue");
    lblOverdue->setWordWrap(true);
    lblOverdue->setTextFormat(Qt::PlainText);
    lblOverdue->setAccessibleName(QStringLiteral("Items not backed up for a while"));
    lblOverdue->hide();

    tvRuns = tableView(this, "tvRuns", QStringLiteral("Runs"));
    tvRuns->setAccessibleDescription(
        QStringLiteral("Every run, newest first. Select one to see its details below."));
    tvRuns->setModel(m_model);
    // The outcome's picture grows with the desktop's font.
    const int iconSide = std::max(16, tvRuns->fontMetrics().height());
    // Icons follow the font height but never shrink below 16: a 20 px font gives 20 by 20 icons, a
    // 13 px font 16 by 16.
    tvRuns->setIconSize(QSize(iconSide, iconSide));
    auto* runsLabel = new QLabel(QStringLiteral("&Runs:"), this);
    runsLabel->setBuddy(tvRuns);
    cboKind = named(new QComboBox(this), "cboKind");
    // Each entry's data is the kind the model filters on; the empty string of "All runs" turns the
    // filter off.
    cboKind->addItem(QStringLiteral("All runs"), QString());
    cboKind->addItem(QStringLiteral("Backups"), RunKind::Backup);
    cboKind->addItem(QStringLiteral("Verifies"), RunKind::Verify);
    auto* kindLabel = new QLabel(QStringLiteral("S&how:"), this);
    kindLabel->setBuddy(cboKind);
    // After a new filter the first row is made current so the details follow the list, or the
    // details are cleared when no run is left, as in the constructor.
    connect(cboKind, &QComboBox::currentIndexChanged, this, [this] {
        ErrorReport::runHandler(this, [this] {
            m_model->setKindFilter(cboKind->currentData().toString());
            if (m_model->rowCount() > 0)
                tvRuns->setCurrentIndex(m_model->index(0, 0));
            else
                showSelectedRun();
        });
    });

    // What the selected run did, and what the archiver said.
    tabRun = named(new QTabWidget(this), "tabRun");
    tabRun->setAccessibleName(QStringLiteral("Selected run"));
    auto* summary = new QWidget(tabRun);
    txtOutcome = readOnlyField(summary, "txtOutcome");
    txtStarted = readOnlyField(summary, "txtStarted");
    txtEnded = readOnlyField(summary, "txtEnded");
    txtArchive = readOnlyField(summary, "txtArchive");
    txtCommand = readOnlyField(summary, "txtCommand");
    txtExitStatus = readOnlyField(summary, "txtExitStatus");
    auto* form = new QFormLayout(summary);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // One table gives both the form label and the accessible name; chopped(1) drops the colon, so
    // "Exit status:" becomes "Exit status".
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"Outcome:", txtOutcome}, {"Started:", txtStarted}, {"Ended:", txtEnded},
        {"Archive:", txtArchive}, {"Command:", txtCommand}, {"Exit status:", txtExitStatus}};
    for (const auto& [label, field] : fields) {
        form->addRow(QString::fromLatin1(label), field);
        field->setAccessibleName(QString::fromLatin1(label).chopped(1));
    }
    tabRun->addTab(summary, QStringLiteral("&Summary"));

    tvProblems = tableView(tabRun, "tvProblems", QStringLiteral("Files not stored"));
    tvProblems->setModel(m_problems);
    // The file's path takes the room; the reason is short.
    tvProblems->header()->setStretchLastSection(false);
    tvProblems->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabRun->addTab(tvProblems, QStringLiteral("&Files not stored"));

    txtOutput = named(new QPlainTextEdit(tabRun), "txtOutput");
    txtOutput->setReadOnly(true);
    txtOutput->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // No wrapping and a fixed-width font keep the archiver's lines and columns as it printed them.
    txtOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtOutput->setAccessibleName(QStringLiteral("Archiver output"));
    tabRun->addTab(txtOutput, QStringLiteral("Archiver &output"));

    auto* splitter = named(new QSplitter(Qt::Vertical, this), "splitter");
    auto* runs = new QWidget(splitter);
    auto* runsLayout = new QVBoxLayout(runs);
    runsLayout->setContentsMargins(0, 0, 0, 0);
    auto* runsHeading = new QHBoxLayout;
    runsHeading->addWidget(runsLabel);
    runsHeading->addStretch(1);
    runsHeading->addWidget(kindLabel);
    runsHeading->addWidget(cboKind);
    runsLayout->addLayout(runsHeading);
    runsLayout->addWidget(tvRuns);
    splitter->addWidget(runs);
    splitter->addWidget(tabRun);
    // Extra height goes 3 to 2 between the runs list and the detail tabs; neither can be collapsed
    // away.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lblOverdue);
    top->addWidget(splitter, 1);
    top->addWidget(buttons);

    // Columns as wide as their longest usual text in the desktop's font, and a window that shows them all.
    const QFontMetrics metrics = tvRuns->fontMetrics();
    const QLocale locale = QLocale::system();
    // One sample per column, in the order of HistoryModel::Column, since the loop below indexes
    // this array by column number.
    const QString samples[HistoryModel::ColumnCount] = {
        locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat),
        QStringLiteral("Letters 1999 all"),
        HistoryModel::kindText(RunKind::Verify),
        QStringLiteral("OK \u00B7 1,204 files \u00B7 212 MB \u2192 81 MB \u00B7 14.1 s"),
        QStringLiteral("12 min 59 s"),
        QStringLiteral("12,345 of 12,345"),
        QStringLiteral("1,023 MB"),
        QStringLiteral("1,023 MB"),
        QStringLiteral("/media/ann/My Passport/Letters.zip")};
    QHeaderView* header = tvRuns->header();
    header->setStretchLastSection(true);
    int width = 0;
    // Each section is the wider of its sample and its title, plus the extra: with an average
    // character of 7 px that is 28 px, and the Outcome column also adds the icon width.
    for (int c = 0; c < HistoryModel::ColumnCount; ++c) {
        const QString title = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Room for the outcome's picture, the cell's margins and the header's sort mark.
        const int extra =
            (c == HistoryModel::Outcome ? tvRuns->iconSize().width() : 0) + 4 * metrics.averageCharWidth();
        const int section =
            std::max(metrics.horizontalAdvance(samples[c]), header->fontMetrics().horizontalAdvance(title)) +
            extra;
        header->resizeSection(c, section);
        width += section;
    }
    // Without a screen, a 1280 by 1024 area stands in for the limits below.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    // Width is the sum of the sections plus six characters, at most 90% of the screen; height is
    // 36 lines, at most 80%. On a 1920 px wide screen the width stops at 1728.
    resize(std::min(width + 6 * metrics.averageCharWidth(), screen.width() * 9 / 10),
           std::min(metrics.lineSpacing() * 36, screen.height() * 8 / 10));
    tvProblems->header()->resizeSection(1, metrics.averageCharWidth() * 36);

    // Mouse and keyboard both move the current row, so this one connection keeps the details in
    // step with the list.
    connect(tvRuns->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ErrorReport::runHandler(this, [this] { showSelectedRun(); }); });
    setTabOrder(cboKind, tvRuns);
    setTabOrder(tvRuns, tabRun);
}

// Only the first show that the program itself causes places the window; later shows, and those the
// window system sends on its own, leave the position alone. m_awaitingFrame asks for one more
// placing once the frame exists.
void frmHistory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_placed && !event->spontaneous()) {
        m_placed = true;
        m_awaitingFrame = true;
        keepOnScreen();
    }
}

// The base class handles the event first; then a move or resize whose frame size differs from the
// inner size shows that the window manager has added its frame, and the window is placed once
// more, after which the flag is cleared.
bool frmHistory::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (m_awaitingFrame && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        frameGeometry().size() != size()) {
        m_awaitingFrame = false;
        keepOnScreen();
    }
    return handled;
}

void frmHistory::keepOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame is known only once the window is shown; before that, the window's own rectangle.
    const QRect outer = frameGeometry().isValid() ? frameGeometry() : geometry();
    const QSize frame = outer.size() - size();
    // A large font can make the window taller than the screen: it shrinks as far as its layout allows.
    const QSize fits = (available.size() - frame).boundedTo(size()).expandedTo(minimumSizeHint());
    if (fits != size())
        resize(fits);
    QRect placed(outer.topLeft(), fits + frame);
    // Right and bottom edges are pulled in first, so that when even the minimum size is too large,
    // the later left and top checks win.
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    // The title bar comes last, so that it stays within reach whatever else does not fit.
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    // move() places the frame's top-left corner, so comparing against the outer rectangle moves
    // the window only when its position actually changes.
    if (placed.topLeft() != outer.topLeft())
        move(placed.topLeft());
}

// The run is read again from the journal by its ID, with its problems; if the journal no longer
// gives it, every field is cleared as with no selection.
void frmHistory::showSelectedRun()
{
    const QModelIndex current = tvRuns->currentIndex();
    std::optional<RunRecord> run;
    QList<RunProblem> problems;
    if (current.isValid()) {
        RunJournal journal(m_catalogue.store());
        run = journal.run(m_model->run(current.row()).id);
        if (run)
            problems = journal.problems(run->id);
    }
    // Zero stands for no run shown; runChanged compares against it.
    m_shownRun = run ? run->id : 0;
    // The summary is followed by the end reason in parentheses, except when there is none or the
    // run failed; a reason R adds " (R)".
    txtOutcome->setText(run ? RunSummary::text(*run) +
                                  (run->end.reason.isEmpty() || run->end.state == RunState::Failed
                                       ? QString()
                                       : QStringLiteral(" (%1)").arg(run->end.reason))
                            : QString());
    txtStarted->setText(run ? momentText(run->started) : QString());
    txtEnded->setText(run ? momentText(run->end.ended) : QString());
    txtArchive->setText(run ? QDir::toNativeSeparators(run->end.archive) : QString());
    txtCommand->setText(run ? QDir::toNativeSeparators(run->program) + run->argumentText : QString());
    txtExitStatus->setText(run && run->end.exitStatus ? QString::number(*run->end.exitStatus) : QString());
    // setText leaves the cursor at the end; moving it to 0 shows the start of a long outcome,
    // archive path or command.
    for (QLineEdit* field : {txtOutcome, txtArchive, txtCommand})
        field->setCursorPosition(0);
    m_problems->setProblems(problems);
    // A verify finds damaged entries in the archive; a backup, files it could not store.
    const bool verify = run && run->kind == RunKind::Verify;
    const QString heading = verify ? QStringLiteral("Damaged entries") : QStringLiteral("Files not stored");
    tvProblems->setAccessibleName(heading);
    m_problems->setFirstHeading(verify ? QStringLiteral("Entry") : QStringLiteral("File"));
    // Tab 1 is the problems tab, added second. A verify with 3 damaged entries reads "&Damaged
    // entries (3)"; the count is written in the system locale.
    tabRun->setTabText(
        1, problems.isEmpty()
               ? QStringLiteral("&") + heading
               : QStringLiteral("&%1 (%2)").arg(heading, QLocale::system().toString(problems.size())));
    txtOutput->setPlainText(run ? run->end.output : QString());
}

void frmHistory::runChanged(const RunRecord& run)
{
    // The list is updated first; the details are read again only when the changed run is the one
    // on show, and the overdue line is checked again once the run's end state is no longer open.
    m_model->showRun(run);
    // The details of the run on show follow its end.
    if (run.id == m_shownRun)
        ErrorReport::runHandler(this, [this] { showSelectedRun(); });
    // A backup that has ended may have brought its item up to date.
    if (!isOpen(run.end.state))
        ErrorReport::runHandler(this, [this] { showOverdue(QDateTime::currentDateTimeUtc()); });
}
