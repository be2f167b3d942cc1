// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the picture of the Restore window for the documentation: a small tree backed up by vostral-zip,
// then partly deleted and changed, shown against the disk with one folder chosen.
// Usage: vostral-restore-screenshot OUT.png [--large] [--dark] [--shared]
// (run by scripts/restore-screenshot.sh under a virtual display; --large and --dark are for looking at
// the window with a 15-point font and a dark colour scheme; --shared backs another item whose name begins
// with the same word into the same archive).

#include "../common/DarkPalette.h"
#include "app/Main.h"
#include "restore/RestoreTreeModel.h"
#include "restore/frmRestore.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: vostral-restore-screenshot OUT.png [--large] [--dark]\n");
        return 2;
    }
    setApplicationIdentity();
    initResources();
    if (args.contains(QStringLiteral("--large"))) {
        QFont font = QApplication::font();
        font.setPointSizeF(15);
        QApplication::setFont(font);
    }
    if (args.contains(QStringLiteral("--dark")))
        QApplication::setPalette(DarkPalette::make());

    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("ann-XXXXXX")));
    const QString source = QFileInfo(work.path()).canonicalFilePath() + QStringLiteral("/Letters");
    const QStringList files{
        QStringLiteral("To the bank.odt"),      QStringLiteral("Gr\u00fc\u00dfe nach K\u00f6ln.txt"),
        QStringLiteral("Insurance 2025.pdf"),   QStringLiteral("Old/1999 Christmas.doc"),
        QStringLiteral("Old/2001 Move.doc"),    QStringLiteral("Tax/2025 Return.pdf"),
        QStringLiteral("Tax/2025 Receipts.ods")};
    for (qsizetype i = 0; i < files.size(); ++i)
        if (!write(source + QLatin1Char('/') + files[i],
                   QByteArray(int(1500 * (i + 1) * (i + 3)), 'a' + char(i))))
            return 1;
    const QString archive = work.filePath(QStringLiteral("usb/Letters.zip"));
    QDir().mkpath(work.filePath(QStringLiteral("usb")));
    QProcess add;
    add.start(QStringLiteral(VOSTRAL_ZIP),
              {QStringLiteral("-add"), QStringLiteral("-max"), QStringLiteral("-dir=root"),
               QStringLiteral("-rec"), QStringLiteral("--text"), archive, source + QStringLiteral("/*.*")});
    if (!add.waitForFinished(60000) || add.exitCode() != 0)
        return 1;
    if (args.contains(QStringLiteral("--shared"))) {
        // "Letters to Bob" backs up into Letters.zip as well.
        const QString other = QFileInfo(work.path()).canonicalFilePath() + QStringLiteral("/Bob");
        for (const QString& file : {QStringLiteral("Birthday.odt"), QStringLiteral("Holiday plans.txt")})
            if (!write(other + QLatin1Char('/') + file, QByteArray(4000, 'b')))
                return 1;
        add.start(QStringLiteral(VOSTRAL_ZIP),
                  {QStringLiteral("-add"), QStringLiteral("-max"), QStringLiteral("-dir=root"),
                   QStringLiteral("-rec"), QStringLiteral("--text"), archive,
                   other + QStringLiteral("/*.*")});
        if (!add.waitForFinished(60000) || add.exitCode() != 0)
            return 1;
    }
    QDir(source + QStringLiteral("/Old")).removeRecursively();
    write(source + QStringLiteral("/Insurance 2025.pdf"), "changed since");

    frmRestore window({archive, QStringLiteral(VOSTRAL_ZIP), true},
                      {QStringLiteral("I1"), QStringLiteral("Letters"), source + QLatin1Char('/'),
                       QStringLiteral("*.*"), QStringLiteral("Yes")});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QSignalSpy compared(&window, &frmRestore::compared);
    if (!window.model()->statesKnown() && !compared.wait(60000))
        return 1;
    window.tvFiles->expandAll();
    // The folder "Old" chosen, as a user about to restore it.
    const auto& entries = window.model()->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name.endsWith(QStringLiteral("/Old/1999 Christmas.doc"))) {
            const QModelIndex folder = window.model()->indexOfEntry(int(i)).parent();
            window.tvFiles->selectionModel()->select(window.filtered()->mapFromSource(folder),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    QTest::qWait(300);
    return window.grab().save(args.first()) ? 0 : 1;
}
