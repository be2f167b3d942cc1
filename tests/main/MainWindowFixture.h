// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared set-up of the main window tests: a fresh catalogue in a folder of the test's own temporary home,
// empty settings, scripted message boxes and file dialogs, and a helper that answers the item editor.

#include "../common/TestUtil.h"
#include "app/Main.h"
#include "catalogue/Catalogue.h"
#include "item/frmItem.h"
#include "main/frmMain.h"
#include "settings/SettingsStore.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace MainWindowFixture {

/// Identity, pictures and the guard that the test really runs in a home of its own.
inline bool prepareApplication()
{
    setApplicationIdentity();
    initResources();
    return qEnvironmentVariableIsSet("XDG_CONFIG_HOME") && QDir::homePath().startsWith(QDir::tempPath()) &&
           !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
}

/// One test's catalogue, settings and scripted dialogs.
class Environment
{
public:
    Environment()
        : m_dir(std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("main-XXXXXX"))))
    {
        QFile::remove(SettingsStore::storeFilePath());
        // The fixtures' items carry dates from long ago: no row warns that it is overdue unless a test
        // turns the warning on.
        SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), QStringLiteral("0"));
        MessageBox::setScripted(true);
        MessageBox::clearShown();
        FileDialog::setScripted(true);
        FileDialog::clearRequests();
        ErrorReport::setEndHandler([this](int status) { endStatuses.append(status); });
        catalogue = std::make_unique<Catalogue>();
        catalogue->OpenCatalogue(m_dir->filePath(QStringLiteral("Backup.db")));
    }

    ~Environment()
    {
        // A modal window left open by a failed test would block the next one.
        for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
        catalogue.reset();
    }

    QString path(const QString& name) const { return m_dir->filePath(name); }
    /// The folder that holds the catalogue.
    QString folder() const { return m_dir->path(); }

    /// Opens the catalogue again, as the next start would (after its file or folder has changed).
    void reopenCatalogue()
    {
        const QString file = catalogue->path();
        catalogue = std::make_unique<Catalogue>();
        catalogue->OpenCatalogue(file);
    }
    QString sqlite(const QString& sql) const { return TestUtil::sqlite(catalogue->path(), sql); }
    qint64 addItem(const QString& name, const QString& path = QStringLiteral("/home/u/Data/"),
                   const QString& mask = QStringLiteral("*.*"), bool subFolders = false,
                   const QString& group = QString())
    {
        return catalogue->AppendItem(name, path, mask, group, subFolders);
    }

    /// A loaded and shown main window over the catalogue.
    std::unique_ptr<frmMain> openWindow()
    {
        auto window = std::make_unique<frmMain>(*catalogue);
        window->Form_Load();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the main window was not exposed");
        return window;
    }

    std::unique_ptr<Catalogue> catalogue;
    /// Exit statuses the unhandled-error report would have ended the program with.
    QList<int> endStatuses;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

/// What the editor showed when it opened.
struct EditorSeen
{
    bool opened = false;
    QString caption;
    QWidget* owner = nullptr;
    std::array<QString, 6> texts;
    bool subFolders = false;
};

/// Queues an action on the item editor that the next command opens modally. The action runs inside the
/// editor's own event loop, once the editor is the active modal window, and must close it. A new call
/// drops the action of an earlier one that found no editor.
inline std::shared_ptr<EditorSeen> onEditor(std::function<void(frmItem&)> action)
{
    auto seen = std::make_shared<EditorSeen>();
    // An earlier action whose editor never opened must not answer this one.
    static QPointer<QTimer> pending;
    if (pending) {
        pending->stop();
        pending->deleteLater();
    }
    auto* poll = new QTimer(qApp);
    pending = poll;
    poll->setInterval(10);
    auto triesLeft = std::make_shared<int>(500);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, action, triesLeft] {
        auto* editor = qobject_cast<frmItem*>(QApplication::activeModalWidget());
        if (!editor) {
            if (--*triesLeft <= 0) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        // The keys of the action go to the editor: it has the focus, as a window manager gives it.
        editor->activateWindow();
        (void)QTest::qWaitForWindowActive(editor);
        seen->opened = true;
        seen->caption = editor->windowTitle();
        seen->owner = editor->parentWidget();
        for (std::size_t i = 0; i < 6; ++i)
            seen->texts[i] = editor->Text1[i]->text();
        seen->subFolders = editor->Check1->isChecked();
        action(*editor);
        // Safety net: an editor that the action left open would hang the test.
        QPointer<frmItem> open(editor);
        QTimer::singleShot(5000, qApp, [open] {
            if (open && open->isVisible())
                open->done(QDialog::Rejected);
        });
    });
    poll->start();
    return seen;
}

/// Fills the editor's boxes and check box and presses OK.
inline std::function<void(frmItem&)> fillAndOk(const QString& name, const QString& path, const QString& mask,
                                               bool subFolders)
{
    return [=](frmItem& editor) {
        editor.Text1[0]->setText(name);
        editor.Text1[1]->setText(path);
        editor.Text1[2]->setText(mask);
        editor.Check1->setChecked(subFolders);
        editor.Command1->click();
    };
}

} // namespace MainWindowFixture
