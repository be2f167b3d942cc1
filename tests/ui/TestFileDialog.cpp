// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

/// The real file-open dialog, driven by a timer: which files it offers.
class TestFileDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    /// Runs the dialog on the folder; while it is open, reads the names it lists, then runs finish on it.
    std::optional<QString> runDialog(const QString& filter, QStringList& listed,
                                     const std::function<void(QFileDialog*)>& finish)
    {
        // A zero-delay single shot runs only once control reaches an event loop, which here
        // happens inside the blocking getOpenFileName call below, so the lambda finds the dialog
        // while it is open; capturing by reference works because that call does not return until
        // the dialog has closed.
        QTimer::singleShot(0, this, [&] {
            QFileDialog* dialog = nullptr;
            (void)QTest::qWaitFor([&] {
                // Keeps the last visible QFileDialog among the top-level widgets; qWaitFor repeats
                // this scan, processing events between tries, until it returns true or its default
                // timeout of five seconds runs out.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            });
            // If no dialog appeared in time, nothing is listed and finish is not called.
            if (!dialog)
                return;
            // The folder is read in the background.
            auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            // "listView" is the object name of the list inside Qt's own dialog; its model fills
            // only after the background scan, so the wait is for at least one row, and column 0 of
            // each row holds the shown file name. On a timeout, listed stays empty and the
            // caller's comparison fails.
            if (view && QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }))
                for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                    listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
            // finish must close the dialog, by reject or accept, for the blocking call below to
            // return.
            finish(dialog);
        });
        return FileDialog::getOpenFileName(nullptr, QStringLiteral("Select Path"), filter,
                                           QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/*.*")));
    }

private slots:
    void initTestCase()
    {
        // Native dialogs would not show up as QFileDialog widgets, so Qt's own dialog is forced
        // before any dialog is created.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(m_dir.isValid());
        // Four empty files: one with a lower-case extension, two with none, and one with an
        // upper-case extension; opening for writing creates each file, and it closes when the
        // QFile goes out of scope.
        for (const char* name : {"memo.txt", "README", "Makefile", "PKZIP25.EXE"}) {
            QFile file(m_dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    // "*.*" is the wildcard of every file: a file without an extension can be picked too.
    void everyFileWildcardListsFilesWithoutExtension()
    {
        QStringList listed;
        const auto chosen =
            runDialog(QStringLiteral("*.*"), listed, [](QFileDialog* dialog) { dialog->reject(); });
        QVERIFY(!chosen);
        // Sorted because the view's row order is not relied upon; QStringList::sort is
        // case-sensitive, so upper-case names come first and "memo.txt" comes last.
        listed.sort();
        QCOMPARE(listed, QStringList({QStringLiteral("Makefile"), QStringLiteral("PKZIP25.EXE"),
                                      QStringLiteral("README"), QStringLiteral("memo.txt")}));
    }

    void otherWildcardsStillFilter()
    {
        QStringList listed;
        runDialog(QStringLiteral("*.txt"), listed, [](QFileDialog* dialog) { dialog->reject(); });
        // README and Makefile have no extension and PKZIP25.EXE has another one, so only one name
        // is expected and no sort is needed.
        QCOMPARE(listed, QStringList({QStringLiteral("memo.txt")}));
    }

    // Letter case does not matter in a wildcard, as on Windows.
    void wildcardsIgnoreLetterCase()
    {
        QStringList listed;
        // The filter must stay the selected one exactly as written, lower-case "exe" included,
        // while it still matches the upper-case "PKZIP25.EXE".
        runDialog(QStringLiteral("PK*.exe"), listed, [](QFileDialog* dialog) {
            QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("PK*.exe"));
            dialog->reject();
        });
        QCOMPARE(listed, QStringList({QStringLiteral("PKZIP25.EXE")}));
    }

    // The folder chooser opens in the nearest folder that exists and gives the chosen folder back.
    void folderChooserGivesTheChosenFolder()
    {
        // Only Letters and Letters/1999 exist; the start path below, Letters/gone/further, does
        // not.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Letters/1999")));
        QString openedIn;
        QString title;
        bool foldersOnly = false;
        // Finds the open dialog the same way runDialog does, then records what it shows before
        // accepting.
        QTimer::singleShot(0, this, [&] {
            QFileDialog* dialog = nullptr;
            (void)QTest::qWaitFor([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            });
            if (!dialog)
                return;
            openedIn = dialog->directory().absolutePath();
            title = dialog->windowTitle();
            foldersOnly = dialog->fileMode() == QFileDialog::Directory;
            // Accepting with Letters/1999 selected is what makes the dialog hand that folder back.
            dialog->selectFile(m_dir.filePath(QStringLiteral("Letters/1999")));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const auto chosen = FileDialog::getExistingDirectory(
            nullptr, QStringLiteral("Select Path"),
            QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("Letters/gone/further"))));
        // The expected start is Letters, the nearest existing ancestor two levels above the start
        // path; directory() gives it with '/' separators, as filePath builds it.
        QCOMPARE(openedIn, m_dir.filePath(QStringLiteral("Letters")));
        QCOMPARE(title, QStringLiteral("Select Path"));
        QVERIFY(foldersOnly);
        QVERIFY(chosen);
        // The chosen folder comes back in native separators, unlike the start folder compared
        // above.
        QCOMPARE(*chosen, QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("Letters/1999"))));
    }
};

QTEST_MAIN(TestFileDialog)
#include "TestFileDialog.moc"
