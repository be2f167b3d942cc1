// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupCommand.h"
#include "backup/BackupRowTexts.h"

#include <QTest>

// Checks BackupCommand::build against the full command text and its split argument list, for both
// separators, and BackupCommand::refusal against names whose first word gives an archive name it
// turns away.
class TestBackupCommand : public QObject
{
    Q_OBJECT

private slots:
    void build_data();
    void build();
    void refusal_data();
    void refusal();
};

namespace {

// Archiver paths taken as given; build copies the program text unchanged into the program field
// and the start of the command text.
const QString WinZip = QStringLiteral(R"(C:\PKZIP\PKZIP25.EXE)");
const QString LinuxZip = QStringLiteral("/opt/vostral/vostral-zip");
// Each separator text holds one character, since build receives only its first.
const QString Win = QStringLiteral("\\");
const QString Linux = QStringLiteral("/");

} // namespace

// Each row gives the five item texts, the separator, and both expected forms: the single command
// text and its split argument list.
void TestBackupCommand::build_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("subFolders");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");

    // Every expected argument list opens with these three switches; -rec and -exc= follow when
    // set, then the archive and the source.
    const QStringList options{"-add", "-max", "-dir=root"};

    // The worked examples, with the Windows separator.
    QTest::newRow("plain mask, no sub-folders")
        << WinZip << "A:"
        << "Letters 1999"
        << R"(C:\Data\Letters\)"
        << "*.doc"
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Letters "C:\Data\Letters\*.doc")"
        << options + QStringList{R"(A:\Letters)", R"(C:\Data\Letters\*.doc)"};
    // A mask starting with a dash becomes -exc= with the dash dropped, and the source widens to
    // the path plus *.*; with Yes, -rec goes before it.
    QTest::newRow("exclusion with sub-folders")
        << WinZip << "E:"
        << "Projects"
        << R"(D:\Projects\)"
        << "-*.tmp"
        << "Yes" << Win
        << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root -rec -exc=*.tmp E:\Projects "D:\Projects\*.*")"
        << options + QStringList{"-rec", "-exc=*.tmp", R"(E:\Projects)", R"(D:\Projects\*.*)"};
    // Name Q has a one-character base name, so the archive is C: plus the separator plus Backup.
    QTest::newRow("first backup with defaults")
        << R"(C:\Tools\PKZIP25.EXE)"
        << "C:"
        << "Q"
        << R"(C:\Accounts\)"
        << "*.xls"
        << "Yes" << Win << R"(C:\Tools\PKZIP25.EXE -add -max -dir=root -rec C:\Backup "C:\Accounts\*.xls")"
        << options + QStringList{"-rec", R"(C:\Backup)", R"(C:\Accounts\*.xls)"};

    // The same with the slash.
    QTest::newRow("linux: plain mask, no sub-folders")
        << LinuxZip << "/media/usb"
        << "Letters 1999"
        << "/home/ann/Letters/"
        << "*.doc"
        << "No" << Linux
        << R"(/opt/vostral/vostral-zip -add -max -dir=root /media/usb/Letters "/home/ann/Letters/*.doc")"
        << options + QStringList{"/media/usb/Letters", "/home/ann/Letters/*.doc"};
    // The same exclusion with slashes: -exc=*.tmp, and /srv/projects/ plus *.* as the source.
    QTest::newRow("linux: exclusion with sub-folders")
        << LinuxZip << "/media/usb"
        << "Projects"
        << "/srv/projects/"
        << "-*.tmp"
        << "Yes" << Linux
        << R"(/opt/vostral/vostral-zip -add -max -dir=root -rec -exc=*.tmp /media/usb/Projects "/srv/projects/*.*")"
        << options + QStringList{"-rec", "-exc=*.tmp", "/media/usb/Projects", "/srv/projects/*.*"};
    // The Linux device is any folder: /home/ann plus / plus Backup gives /home/ann/Backup.
    QTest::newRow("linux: first backup with defaults")
        << "/usr/bin/vostral-zip"
        << "/home/ann"
        << "Q"
        << "/home/ann/Accounts/"
        << "*.xls"
        << "Yes" << Linux
        << R"(/usr/bin/vostral-zip -add -max -dir=root -rec /home/ann/Backup "/home/ann/Accounts/*.xls")"
        << options + QStringList{"-rec", "/home/ann/Backup", "/home/ann/Accounts/*.xls"};

    // The program path is the program as a whole; the arguments do not change with it.
    QTest::newRow("program with blanks")
        << R"(C:\Program Files\PKZIP\PKZIP25.EXE)"
        << "A:"
        << "Letters 1999"
        << R"(C:\Data\Letters\)"
        << "*.doc"
        << "No" << Win
        << R"(C:\Program Files\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Letters "C:\Data\Letters\*.doc")"
        << options + QStringList{R"(A:\Letters)", R"(C:\Data\Letters\*.doc)"};
    // A sentinel-looking program text is copied through like any path, and the arguments do not
    // change.
    QTest::newRow("upper-case sentinel is a program path")
        << "#ERROR#"
        << "A:"
        << "Accounts"
        << R"(C:\Accounts\)"
        << "*.*"
        << "No" << Win << R"(#ERROR# -add -max -dir=root A:\Accounts "C:\Accounts\*.*")"
        << options + QStringList{R"(A:\Accounts)", R"(C:\Accounts\*.*)"};
    // The doubled backslash in this raw string stays doubled in the text; the program path is not
    // normalised.
    QTest::newRow("default program at a drive root")
        << R"(C:\\PKZIP25.EXE)"
        << "C:"
        << "Accounts"
        << R"(C:\Accounts\)"
        << "*.*"
        << "No" << Win << R"(C:\\PKZIP25.EXE -add -max -dir=root C:\Accounts "C:\Accounts\*.*")"
        << options + QStringList{R"(C:\Accounts)", R"(C:\Accounts\*.*)"};
    // Separators are not collapsed: device / plus / plus Accounts gives //Accounts.
    QTest::newRow("linux: device at the root")
        << LinuxZip << "/"
        << "Accounts"
        << "/srv/accounts/"
        << "*.*"
        << "No" << Linux << R"(/opt/vostral/vostral-zip -add -max -dir=root //Accounts "/srv/accounts/*.*")"
        << options + QStringList{"//Accounts", "/srv/accounts/*.*"};

    // Only exactly "Yes" includes sub-folders.
    QTest::newRow("sub-folders yes in lower case")
        << WinZip << "A:"
        << "Accounts"
        << R"(C:\Accounts\)"
        << "*.xls"
        << "yes" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Accounts "C:\Accounts\*.xls")"
        << options + QStringList{R"(A:\Accounts)", R"(C:\Accounts\*.xls)"};
    // A blank, like lower-case yes, leaves out -rec.
    QTest::newRow("sub-folders blank")
        << WinZip << "A:"
        << "Accounts"
        << R"(C:\Accounts\)"
        << "*.xls"
        << " " << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Accounts "C:\Accounts\*.xls")"
        << options + QStringList{R"(A:\Accounts)", R"(C:\Accounts\*.xls)"};

    // Masks.
    QTest::newRow("mask dash alone")
        << WinZip << "A:"
        << "Accounts"
        << R"(C:\Accounts\)"
        << "-"
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root -exc= A:\Accounts "C:\Accounts\*.*")"
        << options + QStringList{"-exc=", R"(A:\Accounts)", R"(C:\Accounts\*.*)"};
    // Only a dash in the first position marks an exclusion.
    QTest::newRow("dash inside the mask is plain")
        << WinZip << "A:"
        << "Accounts"
        << R"(C:\Accounts\)"
        << "*-old.xls"
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Accounts "C:\Accounts\*-old.xls")"
        << options + QStringList{R"(A:\Accounts)", R"(C:\Accounts\*-old.xls)"};
    // A one-blank mask is appended as is; the quotes keep the trailing blank inside the split
    // source argument.
    QTest::newRow("mask of one blank")
        << WinZip << "A:"
        << "Accounts"
        << R"(C:\Accounts\)"
        << " "
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Accounts "C:\Accounts\ ")"
        << options + QStringList{R"(A:\Accounts)", R"(C:\Accounts\ )"};
    // An empty path and mask give a quoted empty source, which splits into one empty argument
    // rather than none.
    QTest::newRow("empty path and mask")
        << WinZip << "A:"
        << "Accounts"
        << ""
        << ""
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Accounts "")"
        << options + QStringList{R"(A:\Accounts)", ""};
    // A source that ends in a backslash right before the closing quote escapes that quote under the
    // Windows rules; the text stays as built, and the split shows what the archiver will receive.
    QTest::newRow("empty mask after a backslash")
        << WinZip << "A:"
        << "Accounts"
        << R"(C:\Accounts\)"
        << ""
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Accounts "C:\Accounts\")"
        << options + QStringList{R"(A:\Accounts)", R"(C:\Accounts")"};

    // Paths.
    QTest::newRow("path without a trailing separator")
        << WinZip << "A:"
        << "Letters"
        << R"(C:\Data)"
        << "*.doc"
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Letters "C:\Data*.doc")"
        << options + QStringList{R"(A:\Letters)", R"(C:\Data*.doc)"};
    // Quoting keeps a blank inside the source path from splitting it.
    QTest::newRow("linux: path with blanks")
        << LinuxZip << "/media/usb"
        << "Letters"
        << "/home/ann/My Letters/"
        << "*.odt"
        << "No" << Linux
        << R"(/opt/vostral/vostral-zip -add -max -dir=root /media/usb/Letters "/home/ann/My Letters/*.odt")"
        << options + QStringList{"/media/usb/Letters", "/home/ann/My Letters/*.odt"};

    // A blank at the end of the base name does not split the archive argument: it goes in bare, and the
    // blank stays out of the archive's name.
    QTest::newRow("base name ending in a blank")
        << WinZip << "A:"
        << "Letters "
        << R"(C:\Data\Letters\)"
        << "*.doc"
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root A:\Letters  "C:\Data\Letters\*.doc")"
        << options + QStringList{R"(A:\Letters)", R"(C:\Data\Letters\*.doc)"};

    // A blank inside the archive argument would split it: the argument is quoted, on every platform.
    QTest::newRow("base name beginning with a blank")
        << WinZip << "A:"
        << " Letters"
        << R"(C:\Data\Letters\)"
        << "*.doc"
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root "A:\ Letters" "C:\Data\Letters\*.doc")"
        << options + QStringList{R"(A:\ Letters)", R"(C:\Data\Letters\*.doc)"};
    // The blank here is in the device, and it alone makes the archive argument quoted; the base
    // name is still Letters.
    QTest::newRow("linux: device with a blank")
        << LinuxZip << "/media/ann/My Passport"
        << "Letters 1999"
        << "/home/ann/Letters/"
        << "*.doc"
        << "No" << Linux
        << R"(/opt/vostral/vostral-zip -add -max -dir=root "/media/ann/My Passport/Letters" "/home/ann/Letters/*.doc")"
        << options + QStringList{"/media/ann/My Passport/Letters", "/home/ann/Letters/*.doc"};
    // The base name Letters carries a trailing blank, which lands after the closing quote and
    // gives two blanks before the source; the split drops it, and the exclusion still swaps the
    // mask for *.*.
    QTest::newRow("linux: device with a blank, base name ending in a blank")
        << LinuxZip << "/media/ann/My Passport"
        << "Letters "
        << "/home/ann/Letters/"
        << "-*.tmp"
        << "Yes" << Linux
        << R"(/opt/vostral/vostral-zip -add -max -dir=root -rec -exc=*.tmp "/media/ann/My Passport/Letters"  "/home/ann/Letters/*.*")"
        << options +
               QStringList{"-rec", "-exc=*.tmp", "/media/ann/My Passport/Letters", "/home/ann/Letters/*.*"};
    // The tab and the blank both sit inside the quotes, while the name Tax 1999 still gives the
    // base name Tax.
    QTest::newRow("device with a tab and a blank")
        << WinZip << "E:\tMy Disk"
        << "Tax 1999"
        << R"(C:\Tax\)"
        << "*.*"
        << "No" << Win << "C:\\PKZIP\\PKZIP25.EXE -add -max -dir=root \"E:\tMy Disk\\Tax\" \"C:\\Tax\\*.*\""
        << options + QStringList{"E:\tMy Disk\\Tax", R"(C:\Tax\*.*)"};
    // An empty name gives an empty base name: the backslash before the closing quote is doubled so that it
    // stays a backslash and does not swallow the quote.
    QTest::newRow("device with a blank, empty base name")
        << WinZip << R"(E:\My Disk)"
        << ""
        << R"(C:\Data\)"
        << "*.*"
        << "No" << Win << R"(C:\PKZIP\PKZIP25.EXE -add -max -dir=root "E:\My Disk\\" "C:\Data\*.*")"
        << options + QStringList{R"(E:\My Disk\)", R"(C:\Data\*.*)"};
}

// Besides the expected text and arguments, every row must give program plus argumentText equal to
// text, with argumentText starting with a space.
void TestBackupCommand::build()
{
    QFETCH(QString, program);
    QFETCH(QString, device);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, mask);
    QFETCH(QString, subFolders);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);

    // The item key is fixed at I1 and appears in none of the expected commands.
    const BackupRowTexts row{QStringLiteral("I1"), name, path, mask, subFolders};
    // Only the first character of the separator column is passed.
    const BackupCommand command = BackupCommand::build(program, device, row, separator.at(0));

    QCOMPARE(command.text, text);
    QCOMPARE(command.program, program);
    QCOMPARE(command.program + command.argumentText, command.text);
    QVERIFY(command.argumentText.startsWith(QLatin1Char(' ')));
    // The argument list is compared whole, so no element may keep the quotes that appear in the
    // command text.
    QCOMPARE(command.arguments, arguments);
}

void TestBackupCommand::refusal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("refusal"); // a part of the message, or empty when the row may be backed up

    QTest::newRow("plain name") << "Letters 1999"
                                << "/home/ann/Letters/"
                                << "*.*"
                                << "";
    // Dots inside a word and a quote after the first word are both accepted; only the first word
    // decides.
    QTest::newRow("dots inside a word") << "v1..2 notes"
                                        << "/home/ann/"
                                        << "*.*"
                                        << "";
    QTest::newRow("quote after the first word") << "Letters \"old\""
                                                << "/home/ann/"
                                                << "*.*"
                                                << "";
    // The refusal names the first word, quoted, and the backup folder passed in; this row matches
    // the whole message.
    QTest::newRow("parent folders")
        << "../../escape x"
        << "/home/ann/"
        << "*.*"
        << "../../escape x could not be backed up: its archive is named after the first word of its name, "
           "\"../../escape\", which would put it outside the backup folder /media/usb.";
    // A slash inside the first word is refused, not only one at its start.
    QTest::newRow("a folder below") << "sub/Letters"
                                    << "/home/ann/"
                                    << "*.*"
                                    << "\"sub/Letters\"";
    // A backslash is refused too, even though this backup folder uses slashes.
    QTest::newRow("backslash") << R"(..\up)"
                               << "/home/ann/"
                               << "*.*"
                               << R"("..\up")";
    // A first word of just .. or just . is refused as lying outside the backup folder.
    QTest::newRow("dot-dot alone") << ".. x"
                                   << "/home/ann/"
                                   << "*.*"
                                   << "outside the backup folder";
    QTest::newRow("dot alone") << ". x"
                               << "/home/ann/"
                               << "*.*"
                               << "outside the backup folder";
    // A double quote in the first word gets its own message, distinct from the outside-the-folder
    // one.
    QTest::newRow("quote in the first word")
        << "say\"hi there"
        << "/home/ann/"
        << "*.*"
        << "say\"hi there could not be backed up: the first word of its name, which names its archive, holds "
           "a double quote (\")";
}

// refusal gets the backup folder and a row, and returns the message text when the row cannot be
// backed up.
void TestBackupCommand::refusal()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, mask);
    QFETCH(QString, refusal);

    // Every row uses /media/usb as the backup folder and No for sub-folders; name, path and mask
    // come from the data.
    const QString told = BackupCommand::refusal(QStringLiteral("/media/usb"),
                                                BackupRowTexts{QStringLiteral("I1"), name, path, mask, "No"});
    // An empty refusal column demands an empty result; otherwise the message need only contain the
    // column's text, and it is printed on failure.
    if (refusal.isEmpty())
        QCOMPARE(told, QString());
    else
        QVERIFY2(told.contains(refusal), qPrintable(told));
}

QTEST_GUILESS_MAIN(TestBackupCommand)
#include "TestBackupCommand.moc"
