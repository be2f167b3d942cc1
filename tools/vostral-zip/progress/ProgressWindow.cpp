// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/ProgressWindow.h"

#include "progress/TextProgress.h"
#include "progress/WindowProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ProgressWindow::ProgressWindow(QWidget* parent) : QWidget(parent)
{
    // Builds the widgets top to bottom; the sleep note, the result and the problem list start
    // hidden and show only when they have something to say.
    setWindowTitle(QStringLiteral("vostral-zip"));
    auto* layout = new QVBoxLayout(this);
    m_archiveLabel = new QLabel(QStringLiteral("Preparing..."), this);
    m_archiveLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_currentLabel = new QLabel(this);
    m_currentLabel->setMinimumWidth(460);
    m_countsLabel = new QLabel(this);
    m_bar = new QProgressBar(this);
    // The bar counts in thousandths, so updateCounts can show byte progress to a tenth of a
    // percent within an int range.
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    m_sleepLabel = new QLabel(QStringLiteral("The computer will not go to sleep until this run ends."), this);
    m_sleepLabel->setObjectName(QStringLiteral("sleepNote"));
    m_sleepLabel->setWordWrap(true);
    m_sleepLabel->hide();
    m_resultLabel = new QLabel(this);
    m_resultLabel->setWordWrap(true);
    m_resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_resultLabel->hide();
    m_problems = new QPlainTextEdit(this);
    m_problems->setReadOnly(true);
    m_problems->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_problems->setMinimumHeight(90);
    m_problems->hide();
    m_button = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_button, &QPushButton::clicked, this, &ProgressWindow::buttonClicked);
    m_autoClose = new QTimer(this);
    m_autoClose->setSingleShot(true);
    // The single-shot timer closes the window; finish starts it, and closeEvent then accepts
    // because m_finished is set.
    connect(m_autoClose, &QTimer::timeout, this, &QWidget::close);

    layout->addWidget(m_archiveLabel);
    layout->addWidget(m_currentLabel);
    layout->addWidget(m_countsLabel);
    layout->addWidget(m_bar);
    layout->addWidget(m_sleepLabel);
    layout->addWidget(m_resultLabel);
    // Stretch factor 1: the problem list takes any height the window gains.
    layout->addWidget(m_problems, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_button);
    layout->addLayout(buttons);
    // Width 520 with just the height the shown widgets need.
    resize(520, sizeHint().height());
}

void ProgressWindow::follow(WindowProgress* sink)
{
    // Default connections: when `sink` lives on another thread each report is queued, and the
    // slots run on this window's thread.
    connect(sink, &WindowProgress::noted, this, &ProgressWindow::showNote);
    connect(sink, &WindowProgress::startedRun, this, &ProgressWindow::start);
    connect(sink, &WindowProgress::advanced, this, &ProgressWindow::advance);
    connect(sink, &WindowProgress::problemFound, this, &ProgressWindow::addProblem);
    connect(sink, &WindowProgress::finishedRun, this, &ProgressWindow::finish);
}

QString ProgressWindow::currentText() const
{
    return m_currentLabel->text();
}
QString ProgressWindow::countsText() const
{
    return m_countsLabel->text();
}
int ProgressWindow::progressValue() const
{
    return m_bar->value();
}

QString ProgressWindow::resultText() const
{
    // The result, then the problem list, one line per problem, joined by a line break only when
    // there are problems.
    QString text = m_resultLabel->text();
    if (!m_problems->toPlainText().isEmpty())
        text += QLatin1Char('\n') + m_problems->toPlainText();
    return text;
}

void ProgressWindow::showNote(const QString& text)
{
    m_currentLabel->setText(text);
}

void ProgressWindow::start(const QString& archive, quint64 files, quint64 bytes)
{
    setWindowTitle(QStringLiteral("vostral-zip - %1").arg(archive.section(QLatin1Char('/'), -1)));
    m_archiveLabel->setText(QStringLiteral("Archive: %1").arg(archive));
    m_files = files;
    m_bytes = bytes;
    updateCounts();
}

void ProgressWindow::advance(quint64 filesDone, quint64 bytesDone, const QString& currentFile)
{
    m_filesDone = filesDone;
    m_bytesDone = bytesDone;
    const QFontMetrics metrics(m_currentLabel->font());
    // The text is cut in the middle to the label's width, at least 200 pixels, so a long path
    // keeps both its start and its file name.
    m_currentLabel->setText(
        metrics.elidedText((m_operation == ArchiveOperation::Add ? QStringLiteral("Current file: %1")
                                                                 : QStringLiteral("Current entry: %1"))
                               .arg(currentFile),
                           Qt::ElideMiddle, std::max(200, m_currentLabel->width())));
    updateCounts();
}

void ProgressWindow::updateCounts()
{
    m_countsLabel->setText(
        QStringLiteral("%1: %2 of %3    Bytes: %4 of %5")
            .arg(m_operation == ArchiveOperation::Add ? QStringLiteral("Files") : QStringLiteral("Entries"))
            .arg(m_filesDone)
            .arg(m_files)
            .arg(TextProgress::formatBytes(m_bytesDone), TextProgress::formatBytes(m_bytes)));
    // Thousandths of bytes done, capped at 1000; e.g. 3 of 8 bytes gives 375. With no bytes the
    // bar is full only when there were files and all are done, else empty.
    m_bar->setValue(m_bytes ? int(std::min<quint64>(1000, m_bytesDone * 1000 / m_bytes))
                            : (m_files && m_filesDone >= m_files ? 1000 : 0));
}

void ProgressWindow::addProblem(const QString& path, const QString& reason)
{
    // The list appears with the first problem and stays.
    m_problems->show();
    m_problems->appendPlainText(QStringLiteral("%1: %2").arg(path, reason));
}

void ProgressWindow::setSleepHeld(bool held)
{
    // Once the run has finished the note stays hidden, even when asked to show.
    m_sleepLabel->setVisible(held && !m_finished);
}

QString ProgressWindow::sleepNote() const
{
    return m_sleepLabel->isHidden() ? QString() : m_sleepLabel->text();
}

void ProgressWindow::finish(const ArchiveResult& result)
{
    m_finished = true;
    // The hold ends with the run: the program that took it lets it go once the result is handed over.
    m_sleepLabel->hide();
    // Only a run that wrote its result is shown as complete; otherwise the counts stay where the
    // run stopped.
    if (result.written) {
        m_filesDone = m_files;
        m_bytesDone = m_bytes;
        updateCounts();
        m_currentLabel->hide();
    }
    m_resultLabel->setText(result.summary());
    m_resultLabel->show();
    m_button->setText(QStringLiteral("Close"));
    // A cancelled run disabled the button on the way; it closes the window now.
    m_button->setEnabled(true);
    m_button->setDefault(true);
    m_button->setFocus();
    // A written, clean success closes after m_autoCloseMs; any other end closes only when
    // close-after-every-run was set, after m_afterProblemMs.
    if (result.written && result.exitStatus() == ArchiveResult::Success)
        m_autoClose->start(m_autoCloseMs);
    else if (m_closeAlways)
        m_autoClose->start(m_afterProblemMs);
    // The window only grows to fit the result, it never shrinks.
    growToFit();
}

void ProgressWindow::finishWithError(const QString& message)
{
    m_finished = true;
    m_sleepLabel->hide();
    // Unlike finish, no timer starts here: the window stays until the user closes it.
    m_archiveLabel->setText(QStringLiteral("Nothing was done."));
    m_resultLabel->setText(message);
    m_resultLabel->show();
    m_button->setText(QStringLiteral("Close"));
    m_button->setEnabled(true);
    growToFit();
}

void ProgressWindow::growToFit()
{
    const QSize hint = sizeHint();
    resize(std::max(width(), hint.width()), std::max(height(), hint.height()));
}

void ProgressWindow::buttonClicked()
{
    // After the end the button closes; before it, the first click cancels, and later ones do
    // nothing since the button is disabled and m_cancelling set.
    if (m_finished) {
        close();
    } else if (!m_cancelling) {
        m_cancelling = true;
        m_button->setEnabled(false);
        m_currentLabel->setText(
            m_operation == ArchiveOperation::Add
                ? QStringLiteral("Cancelling; the previous archive stays as it was...")
            : m_operation == ArchiveOperation::Extract
                ? QStringLiteral("Cancelling; the files written so far stay, the one being "
                                 "written is dropped...")
                : QStringLiteral("Cancelling..."));
        // Stopping the run is left to whoever listens; the window stays until finish arrives.
        emit cancelRequested();
    }
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape is handled here; every other key, or Escape with a modifier, goes to
    // QWidget.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_finished) {
        close();
        return;
    }
    // Cancelling was already asked for: Escape does nothing more.
    if (m_cancelling)
        return;
    const auto answer = QMessageBox::question(
        this, windowTitle(), QStringLiteral("Cancel this archive run? The previous archive stays as it was."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // The run may have ended while the question was open; then there is nothing left to cancel.
    if (answer == QMessageBox::Yes && !m_finished)
        buttonClicked();
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    if (m_finished) {
        event->accept();
        return;
    }
    // Closing a running window cancels the run; the window goes once the run has stopped.
    event->ignore();
    // Goes through buttonClicked, so a second close while cancelling is ignored without asking
    // again.
    buttonClicked();
}
