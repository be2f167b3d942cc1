// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the picture of the Restore window for the documentation: a small tree backed up by vostral-zip,
// then partly deleted and changed, shown against the disk with one folder chosen.
// Usage: vostral-restore-screenshot OUT.png [--large] [--dark] [--shared] [--versions] [--file-versions]
// (run by scripts/restore-screenshot.sh under a virtual display; --large and --dark are for looking at
// the window with a 15-point font and a dark colour scheme; --shared backs another item whose name begins
// with the same word into the same archive; --versions backs the tree up three times into an archive that
// keeps its states and shows the second; --file-versions, with it, takes the picture of the versions of
// one file instead).

#include "../common/DarkPalette.h"
#include "app/Main.h"
#include "restore/RestoreTreeModel.h"
#include "restore/frmFileVersions.h"
#include "restore/frmRestore.h"
#include "ui/Resources.h"
#include "vostral-zip/ArchiverContract.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

/// Writes a file as if it had been saved at `when`.
bool write(const QString& path, const QByteArray& bytes, const QDateTime& when)
{
    QFile f(path);
    return write(path, bytes) && f.open(QIODevice::ReadWrite) &&
           f.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: vostral-restore-screenshot OUT.png [--large] [--dark] [--shared] "
                             "[--versions] [--file-versions]\n");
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
    // Written on the days before the first backup.
    const QDateTime monday(QDate(2026, 12, 14), QTime(19, 5));
    for (qsizetype i = 0; i < files.size(); ++i)
        if (!write(source + QLatin1Char('/') + files[i],
                   QByteArray(int(1500 * (i + 1) * (i + 3)), 'a' + char(i)),
                   monday.addDays(-1 - i).addSecs(-3600 * i)))
            return 1;
    const QString archive = work.filePath(QStringLiteral("usb/Letters.zip"));
    QDir().mkpath(work.filePath(QStringLiteral("usb")));
    const bool versions = args.contains(QStringLiteral("--versions"));
    QProcess add;
    const auto backUp = [&](const QDateTime& when) {
        if (versions) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(ArchiverContract::VersionsVariable), QStringLiteral("1"));
            environment.insert(QString::fromLatin1(ArchiverContract::KeepVariable), QStringLiteral("all"));
            environment.insert(QString::fromLatin1(ArchiverContract::NowVariable),
                               QString::number(when.toSecsSinceEpoch()));
            add.setProcessEnvironment(environment);
        }
        add.start(QStringLiteral(VOSTRAL_ZIP),
                  {QStringLiteral("-add"), QStringLiteral("-max"), QStringLiteral("-dir=root"),
                   QStringLiteral("-rec"), QStringLiteral("--text"), archive,
                   source + QStringLiteral("/*.*")});
        return add.waitForFinished(60000) && add.exitCode() == 0;
    };
    // Three evenings of a week in December, letters written between them.
    if (!backUp(monday))
        return 1;
    if (versions) {
        const QDateTime wednesday = monday.addDays(2).addSecs(1500);
        const QDateTime friday = monday.addDays(4).addSecs(-2400);
        if (!write(source + QStringLiteral("/Tax/2025 Return.pdf"), QByteArray(52000, 'r'),
                   wednesday.addSecs(-5400)) ||
            !backUp(wednesday) ||
            !write(source + QStringLiteral("/To the bank.odt"), QByteArray(9100, 'k'),
                   friday.addSecs(-3000)) ||
            !write(source + QStringLiteral("/Tax/2025 Return.pdf"), QByteArray(56500, 'R'),
                   friday.addSecs(-1200)) ||
            !backUp(friday))
            return 1;
    }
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
    if (versions) {
        // The state of Wednesday, as a user looking for an earlier letter.
        window.cboState->setCurrentIndex(1);
        if (!window.model()->statesKnown() && !compared.wait(60000))
            return 1;
    }
    window.tvFiles->expandAll();
    // The folder "Old" chosen, as a user about to restore it; among the states, the letter to the bank, whose
    // versions are a click away.
    const auto& entries = window.model()->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!versions && entries[i].name.endsWith(QStringLiteral("/Old/1999 Christmas.doc"))) {
            const QModelIndex folder = window.model()->indexOfEntry(int(i)).parent();
            window.tvFiles->selectionModel()->select(window.filtered()->mapFromSource(folder),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (versions && entries[i].name.endsWith(QStringLiteral("/To the bank.odt")))
            window.tvFiles->selectionModel()->setCurrentIndex(
                window.filtered()->mapFromSource(window.model()->indexOfEntry(int(i))),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (args.contains(QStringLiteral("--file-versions"))) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name.endsWith(QStringLiteral("/Tax/2025 Return.pdf")))
                window.tvFiles->setCurrentIndex(
                    window.filtered()->mapFromSource(window.model()->indexOfEntry(int(i))));
        bool saved = false;
        QTimer::singleShot(300, &window, [&] {
            if (auto* dialog = qobject_cast<frmFileVersions*>(QApplication::activeModalWidget())) {
                saved = dialog->grab().save(args.first());
                dialog->reject();
            }
        });
        window.showVersions();
        return saved ? 0 : 1;
    }
    QTest::qWait(300);
    return window.grab().save(args.first()) ? 0 : 1;
}
