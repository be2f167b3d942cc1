// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/DarkPalette.h"
#include "../common/LayoutCheck.h"
#include "app/Main.h"
#include "item/ItemData.h"
#include "item/frmItem.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The mark colour that frmItem gives a box whose check failed. The tests compare
// frmItem::background against it, and the dark-scheme test also requires the marked box's text to
// keep a contrast of at least 4.5 against it.
const QColor Red(255, 0, 0);

/// The colour of a box that carries no mark: the desktop's colour for text boxes.
QColor plain(const frmItem& editor)
{
    // The colour is read from the editor's own palette, not fixed, so the comparison also holds
    // under the dark palette and under any desktop scheme.
    return editor.palette().color(QPalette::Base);
}

// This sets the globals the editor reads when it is constructed, so it must run before each
// frmItem is built. loadFillsTheControls shows that a second editor, built after a refill, reads
// the new flag.
void fillItemData(const std::array<QString, 6>& texts, bool subFolders)
{
    // The tests use the elements in this order: 0 the name, 1 the path, 2 the mask, 3 the group, 4
    // the date and 5 the time.
    ItemData = texts;
    ItemSubFolders = subFolders;
}

// A complete record with all six elements filled. Several tests compare ItemData against it to
// prove that nothing was written.
const std::array<QString, 6> Letters = {QStringLiteral("Letters"),    QStringLiteral("/home/u/Letters/"),
                                        QStringLiteral("*.doc"),      QStringLiteral("Office"),
                                        QStringLiteral("14/12/1999"), QStringLiteral("09:41:07")};

} // namespace

/// The item editor on its own, filled through ItemData as the item commands fill it.
class TestfrmItem : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. It routes ErrorReport's end handler into m_endStatuses, so an
    // end request is recorded rather than acted on.
    void initTestCase();
    // Runs before every test function and every data row, and resets all the scripted and global
    // state listed below.
    void init();

    void loadFillsTheControls();
    void controlsShowTheirWholeText_data();
    void controlsShowTheirWholeText();
    void labelsNameTheirBoxes();
    void darkSchemeKeepsEveryBoxReadable();
    void bothChecksFailInOrder();
    void emptyMaskBecomesAllFiles();
    void oneBlankNameIsAccepted();
    void okWritesEveryElement();
    void groupBoxOffersTheGroupsOrTakesANewOne_data();
    void groupBoxOffersTheGroupsOrTakesANewOne();
    void groupWithAControlCharacterIsRefused_data();
    void groupWithAControlCharacterIsRefused();
    void cancelLeavesTheRecord();
    void browseKeepsTheFolder_data();
    void browseKeepsTheFolder();
    void cancelledBrowseWhitensThePathOnly();
    void typedPathIsCheckedOnOk_data();
    void typedPathIsCheckedOnOk();
    void clickWhitensARedBoxButTypingDoesNot_data();
    void clickWhitensARedBoxButTypingDoesNot();
    void clickWhitensTheDateBox();
    void tabOrderFollowsTheForm();
    void enterInTheRealDialogPressesOk();
    void tildeStandsForTheHomeFolder_data();
    void tildeStandsForTheHomeFolder();
    void stampTakesNoTyping();
    void sharedArchiveIsTold_data();
    void sharedArchiveIsTold();

private:
    // Statuses passed to the ErrorReport end handler during the current test. init clears it, and
    // the browse tests require it to stay empty.
    QList<int> m_endStatuses;
};

void TestfrmItem::initTestCase()
{
    setApplicationIdentity();
    initResources();
    // The handler appends to this object's list; it stays installed for the whole run, and init
    // empties the list between tests.
    ErrorReport::setEndHandler([this](int status) { m_endStatuses.append(status); });
}

void TestfrmItem::init()
{
    // Scripted message boxes record each prompt in MessageBox::shown() and return a preset answer,
    // so a click on OK finishes before the next line of the test.
    MessageBox::setScripted(true);
    MessageBox::clearShown();
    // The file dialog is scripted in the same way: it records each request and answers with
    // whatever setNextAnswer last gave it.
    FileDialog::setScripted(true);
    FileDialog::clearRequests();
    // Empty texts and an unchecked flag, so a test that does not fill ItemData starts from a blank
    // record.
    fillItemData({}, false);
    // OK is expected to clear this flag and Cancel to set it. Several tests preset it to true so
    // they can see OK clear it.
    ItemCancelled = false;
    m_endStatuses.clear();
}

void TestfrmItem::loadFillsTheControls()
{
    // The editor copies the record at construction, so the fill must come first.
    fillItemData(Letters, true);
    frmItem editor;
    // Each of the six boxes shows its element exactly as stored.
    for (std::size_t i = 0; i < 6; ++i)
        QCOMPARE(editor.Text1[i]->text(), Letters[i]);
    QVERIFY(editor.Check1->isChecked());
    // The name and path boxes start plain; the date box starts in the button-face colour instead.
    QCOMPARE(frmItem::background(editor.Text1[0]), plain(editor));
    QCOMPARE(frmItem::background(editor.Text1[1]), plain(editor));
    // The date and time boxes start in the button-face colour.
    QCOMPARE(frmItem::background(editor.Text1[4]), editor.palette().color(QPalette::Button));
    // The path takes typing.
    QVERIFY(editor.Text1[1]->isEnabled() && !editor.Text1[1]->isReadOnly());
    // isVisible is only true for a widget that has been shown, so show() must come before the
    // visibility checks.
    editor.show();
    // The group is shown in its box, which offers the other items' groups.
    QVERIFY(editor.Text1[3]->isVisible() && editor.cboGroup->isVisible());
    // Label1[5] is the group's label, as controlsShowTheirWholeText confirms by its text.
    QVERIFY(editor.Label1[5]->isVisible());

    // A second editor, built from the same record with the flag false, proves the check box
    // follows ItemSubFolders rather than defaulting to checked.
    fillItemData(Letters, false);
    frmItem unchecked;
    QVERIFY(!unchecked.Check1->isChecked());
}

void TestfrmItem::controlsShowTheirWholeText_data()
{
    // Adds one row per font size; each row is fetched as "points".
    LayoutCheck::addFontSizes();
}

void TestfrmItem::controlsShowTheirWholeText()
{
    QFETCH(double, points);
    fillItemData(Letters, true);
    // The reference size is taken before this row's FontSize is created and before the editor
    // under test is built. problemsAtFontSize returns one line per problem, and the lines are
    // joined into the failure message.
    const QSize desktopSize = LayoutCheck::sizeAtDesktopFont<frmItem>();
    const LayoutCheck::FontSize font(points);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QStringList problems = LayoutCheck::problemsAtFontSize(&editor, font, desktopSize);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    // The texts stand as they are; the labels' underlined letters reach their boxes.
    QCOMPARE(editor.Label1[3]->text(), QStringLiteral("&Date"));
    QCOMPARE(editor.Label1[5]->text(), QStringLiteral("&Group"));
    QCOMPARE(editor.Command1->text(), QStringLiteral("&OK"));
    QCOMPARE(editor.Command2->text(), QStringLiteral("&Cancel"));
    QCOMPARE(editor.Check1->text(), QStringLiteral("&Sub-folders"));
    QCOMPARE(editor.Command3->text(), QStringLiteral("..."));
    // Because OK is the default button, Return in a line edit presses it, which
    // enterInTheRealDialogPressesOk relies on.
    QVERIFY(editor.Command1->isDefault());
    QVERIFY(editor.Label1[3]->font().italic() && editor.Label1[3]->font().bold());
    QVERIFY(editor.Label1[0]->font().bold() && !editor.Label1[0]->font().italic());
    // The family and size are the desktop's.
    QCOMPARE(editor.Label1[0]->font().family(), QApplication::font().family());
    QCOMPARE(editor.Label1[0]->font().pointSizeF(), QApplication::font().pointSizeF());

    // The dialog grows with its frame and the boxes grow with it.
    const int pathWidth = editor.Text1[1]->width();
    // The frame grows by 200 pixels, and the path box must grow by exactly those 200. QTRY waits
    // because the layout updates on later events.
    editor.resize(editor.width() + 200, editor.height());
    QTRY_COMPARE(editor.Text1[1]->width(), pathWidth + 200);
}

void TestfrmItem::labelsNameTheirBoxes()
{
    frmItem editor;
    editor.show();
    // Alt shortcuts need an active window, so the test waits for activation, not just exposure.
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // Each label is the buddy of its box, so Alt and the underlined letter reach it.
    const std::pair<int, int> pairs[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}};
    for (const auto& [label, box] : pairs)
        QCOMPARE(editor.Label1[label]->buddy(), static_cast<QWidget*>(editor.Text1[box]));
    // The group's label is the combo box's own, as a screen reader on Linux looks for it; after Alt+G,
    // typing goes into the text box inside.
    QCOMPARE(editor.Label1[5]->buddy(), static_cast<QWidget*>(editor.cboGroup));
    // After Alt+G, keys sent to the focused combo appear in Text1[3]. The group box and the
    // combo's edit therefore hold the same text.
    QTest::keyClick(&editor, Qt::Key_G, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor.cboGroup));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Home"));
    QCOMPARE(editor.Text1[3]->text(), QStringLiteral("Home"));
    for (const auto& [key, box] : {std::pair{Qt::Key_P, 1}, {Qt::Key_M, 2}, {Qt::Key_T, 5}, {Qt::Key_I, 0}}) {
        QTest::keyClick(&editor, key, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor.Text1[box]));
    }
    // Alt+S toggles the check box, which init left unchecked. QTRY allows the toggle to arrive on
    // a later event.
    QTest::keyClick(&editor, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(editor.Check1->isChecked());
}

void TestfrmItem::darkSchemeKeepsEveryBoxReadable()
{
    // Held for the whole test body, so every check below runs under the dark palette.
    const DarkPalette::Scope dark;
    // The name and path are left empty so that OK will mark exactly those two boxes; the mask is
    // filled.
    fillItemData({QString(), QString(), QStringLiteral("*.*"), QString(), QStringLiteral("14/12/1999"),
                  QStringLiteral("09:41:07")},
                 false);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Each listed box must keep a contrast of at least 4.5 between its text and base colours; the
    // failure message names the failing box.
    for (int i : {0, 1, 2, 4, 5}) {
        const QPalette p = editor.Text1[i]->palette();
        QVERIFY2(DarkPalette::contrast(p.color(QPalette::Text), p.color(QPalette::Base)) >= 4.5,
                 qPrintable(editor.Text1[i]->objectName()));
    }
    // An unmarked box takes the dark palette's base colour, not a fixed white.
    QCOMPARE(frmItem::background(editor.Text1[0]), DarkPalette::make().color(QPalette::Base));

    // The red marks of missing input keep their text readable.
    editor.Command1->click();
    for (int i : {0, 1}) {
        const QPalette p = editor.Text1[i]->palette();
        QCOMPARE(p.color(QPalette::Base), Red);
        QVERIFY2(DarkPalette::contrast(p.color(QPalette::Text), Red) >= 4.5,
                 qPrintable(p.color(QPalette::Text).name()));
    }
    // Drawn, the name box is dark, not white.
    editor.Text1[2]->setText(QStringLiteral("*.doc"));
    const QImage image = editor.Text1[2]->grab().toImage();
    QVERIFY(DarkPalette::luminance(image.pixelColor(image.width() - 3, image.height() / 2)) < 0.1);
}

void TestfrmItem::bothChecksFailInOrder()
{
    // Only the group is given; the name, path and mask are empty. The check box is set before OK
    // so the test can show the flag is not written when the checks fail.
    fillItemData({QString(), QString(), QString(), QStringLiteral("Office"), QString(), QString()}, false);
    frmItem editor;
    editor.show();
    editor.Check1->setChecked(true);
    editor.Command1->click();

    // One click runs both checks, name first and then path, and each check shows its own message.
    QCOMPARE(MessageBox::shown().size(), 2);
    QCOMPARE(MessageBox::shown().at(0).prompt, QStringLiteral("Item name is missing"));
    QCOMPARE(MessageBox::shown().at(1).prompt, QStringLiteral("Path is missing"));
    for (const MessageBox::Shown& shown : MessageBox::shown()) {
        QCOMPARE(shown.title, QStringLiteral("Error in input"));
        QCOMPARE(shown.icon, MessageBox::Icon::Critical);
        QCOMPARE(shown.buttons, MessageBox::Buttons::Ok);
    }
    QCOMPARE(frmItem::background(editor.Text1[0]), Red);
    QCOMPARE(frmItem::background(editor.Text1[1]), Red);
    // A screen reader hears what the mark means.
    QCOMPARE(editor.Text1[0]->accessibleDescription(), QStringLiteral("Item name is missing"));
    QCOMPARE(editor.Text1[1]->accessibleDescription(), QStringLiteral("Path is missing"));
    // The empty mask is replaced by *.* even though this click fails; ItemData[2] stays empty
    // because nothing is written.
    QCOMPARE(editor.Text1[2]->text(), QStringLiteral("*.*"));
    // The dialog stays open and nothing is written.
    QVERIFY(editor.isVisible());
    // A dialog that is still open has neither accepted nor rejected, so its result is 0.
    QCOMPARE(editor.result(), 0);
    QCOMPARE(ItemData[2], QString());
    QVERIFY(!ItemSubFolders);
    QVERIFY(!ItemCancelled);

    // Only the path missing: one message.
    MessageBox::clearShown();
    // Once the name is filled, only the path check fails.
    editor.Text1[0]->setText(QStringLiteral("Letters"));
    editor.Command1->click();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().at(0).prompt, QStringLiteral("Path is missing"));
    QVERIFY(editor.isVisible());
}

void TestfrmItem::emptyMaskBecomesAllFiles()
{
    // The name and path are set and the mask is empty, so only the mask default applies.
    fillItemData({QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"), QString(), QString(),
                  QString(), QString()},
                 false);
    frmItem editor;
    editor.show();
    editor.Command1->click();
    // No question is asked about the loaded path, which need not exist. typedPathIsCheckedOnOk
    // shows that only a typed path is questioned.
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(editor.Text1[2]->text(), QStringLiteral("*.*"));
    QCOMPARE(ItemData[2], QStringLiteral("*.*"));
    QVERIFY(!editor.isVisible());
    QCOMPARE(editor.result(), int(QDialog::Accepted));
}

void TestfrmItem::oneBlankNameIsAccepted()
{
    // A single blank counts as present: name, path and mask are each one space, and none of them
    // fails its check.
    fillItemData(
        {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QString(), QString(), QString()},
        false);
    // Preset to true so the test can see OK clear it.
    ItemCancelled = true;
    frmItem editor;
    editor.show();
    editor.Command1->click();
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(ItemData[0], QStringLiteral(" "));
    QCOMPARE(ItemData[1], QStringLiteral(" "));
    QCOMPARE(ItemData[2], QStringLiteral(" "));
    QVERIFY(!ItemCancelled);
}

void TestfrmItem::okWritesEveryElement()
{
    fillItemData(Letters, false);
    ItemCancelled = true;
    frmItem editor;
    editor.show();
    editor.Text1[0]->setText(QStringLiteral("Letters 2000"));
    // The date and time are read-only for the keyboard but can be set in code. "not a time" shows
    // that OK does not validate the time's format.
    editor.Text1[4]->setText(QStringLiteral("01/01/2000"));
    editor.Text1[5]->setText(QStringLiteral("not a time"));
    editor.Check1->setChecked(true);
    editor.Command1->click();
    // OK writes all six boxes back as they are displayed.
    const std::array<QString, 6> expected = {QStringLiteral("Letters 2000"),
                                             Letters[1],
                                             Letters[2],
                                             QStringLiteral("Office"), // the group, unchanged
                                             QStringLiteral("01/01/2000"),
                                             QStringLiteral("not a time")};
    QCOMPARE(ItemData, expected);
    QVERIFY(ItemSubFolders);
    QVERIFY(!ItemCancelled);
}

void TestfrmItem::groupBoxOffersTheGroupsOrTakesANewOne_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // A null value for typed means nothing is typed; an empty one means the text is selected and
    // deleted, which clears the group.
    QTest::newRow("unchanged") << QString() << QString() << QStringLiteral("Office");
    QTest::newRow("another group chosen") << QStringLiteral("Home") << QString() << QStringLiteral("Home");
    QTest::newRow("a new group typed") << QString() << QStringLiteral("Garden") << QStringLiteral("Garden");
    // The typed text is kept as typed, even though it matches the offered "Home" apart from case.
    QTest::newRow("a group typed in another case stays as typed")
        << QString() << QStringLiteral("home") << QStringLiteral("home");
    QTest::newRow("emptied") << QString() << QStringLiteral("") << QString();
}

void TestfrmItem::groupBoxOffersTheGroupsOrTakesANewOne()
{
    QFETCH(QString, chosen);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    fillItemData(Letters, false);
    // The second argument lists the groups offered. The item's own "Office" is among them, so the
    // box holds two entries.
    frmItem editor(nullptr, {QStringLiteral("Home"), QStringLiteral("Office")});
    editor.show();
    // The box shows the item's group among the groups offered.
    QCOMPARE(editor.cboGroup->count(), 2);
    QCOMPARE(editor.cboGroup->currentText(), QStringLiteral("Office"));
    QVERIFY(editor.cboGroup->isVisible());
    if (!chosen.isEmpty())
        editor.cboGroup->setCurrentIndex(editor.cboGroup->findText(chosen));
    if (!typed.isNull()) {
        // Selecting all first makes the typing replace the whole group rather than append to it.
        editor.cboGroup->lineEdit()->selectAll();
        QTest::keyClicks(editor.cboGroup->lineEdit(), typed);
        // An empty string sends no keys, so Delete is needed to remove the selection.
        if (typed.isEmpty())
            QTest::keyClick(editor.cboGroup->lineEdit(), Qt::Key_Delete);
    }
    editor.Command1->click();
    QVERIFY(!ItemCancelled);
    QCOMPARE(ItemData[3], expected);
    // A typed group is not added to the offered list by the box itself.
    QCOMPARE(editor.cboGroup->count(), 2);
}

void TestfrmItem::groupWithAControlCharacterIsRefused_data()
{
    QTest::addColumn<QString>("group");
    // Each row holds one control character: a line feed, a carriage return, a tab and an escape
    // respectively.
    QTest::newRow("line break and a cron line") << QStringLiteral("x'\n* * * * * touch /tmp/PWNED #");
    QTest::newRow("carriage return") << QStringLiteral("Office\r");
    QTest::newRow("tab") << QStringLiteral("Off\tice");
    QTest::newRow("escape sequence") << QStringLiteral("\x1b[2JOffice");
}

/// A group name goes into the schedule's command line: one that could break it is refused, and nothing is
/// stored.
void TestfrmItem::groupWithAControlCharacterIsRefused()
{
    QFETCH(QString, group);
    fillItemData(Letters, false);
    frmItem editor;
    editor.show();
    // The text is set on the combo's line edit directly, and currentText follows it.
    editor.cboGroup->lineEdit()->setText(group);
    QCOMPARE(editor.cboGroup->currentText(), group);
    editor.Command1->click();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().at(0).prompt,
             QStringLiteral("The group name cannot hold a line break, a tab or another control character."));
    QCOMPARE(MessageBox::shown().at(0).title, QStringLiteral("Error in input"));
    // The red mark goes to the combo's line edit, not to a separate box.
    QCOMPARE(frmItem::background(editor.cboGroup->lineEdit()), Red);
    QVERIFY(editor.isVisible());
    // The whole record is untouched, including the group.
    QCOMPARE(ItemData, Letters);

    // Without it, OK stores the item.
    MessageBox::clearShown();
    // Replacing the group with a plain name lets the same editor close on OK.
    editor.cboGroup->lineEdit()->setText(QStringLiteral("Office"));
    editor.Command1->click();
    QVERIFY(MessageBox::shown().isEmpty());
    QVERIFY(!ItemCancelled);
    QVERIFY(!editor.isVisible());
}

void TestfrmItem::cancelLeavesTheRecord()
{
    fillItemData(Letters, false);
    frmItem editor;
    editor.show();
    editor.Text1[0]->setText(QStringLiteral("Changed"));
    editor.Check1->setChecked(true);
    // Cancel throws away the edited name and the checked box, sets ItemCancelled and closes the
    // dialog.
    editor.Command2->click();
    QCOMPARE(ItemData, Letters);
    QVERIFY(!ItemSubFolders);
    QVERIFY(ItemCancelled);
    QVERIFY(!editor.isVisible());
}

void TestfrmItem::browseKeepsTheFolder_data()
{
    // before is the path box's text before browsing, chosen is the chooser's answer, path is the
    // expected text afterwards, and opensIn is the folder the chooser is expected to open in.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opensIn"); // "~": the home folder
    // An empty box opens the chooser in the home folder. A chosen folder gets a trailing separator
    // unless it already ends in one, so "/" stays "/".
    QTest::newRow("a folder") << ""
                              << "/home/u/Data/Letters"
                              << "/home/u/Data/Letters/"
                              << "~";
    QTest::newRow("the root") << "/home/u/"
                              << "/"
                              << "/"
                              << "/home/u/";
    QTest::newRow("blanks in the folder") << "/home/u/"
                                          << "/home/u/My Letters"
                                          << "/home/u/My Letters/"
                                          << "/home/u/";
    QTest::newRow("separator already there") << "/home/u/"
                                             << "/home/u/Tax/"
                                             << "/home/u/Tax/"
                                             << "/home/u/";
    QTest::newRow("below the home folder") << "~/Tax"
                                           << "/home/u/Tax/"
                                           << "/home/u/Tax/"
                                           << "~/Tax";
}

void TestfrmItem::browseKeepsTheFolder()
{
    QFETCH(QString, before);
    QFETCH(QString, chosen);
    QFETCH(QString, path);
    QFETCH(QString, opensIn);
    // Rows write "~" for the home folder, and the expected value is built at run time; for
    // example, "~/Tax" becomes the home path followed by "/Tax".
    if (opensIn.startsWith(QLatin1Char('~')))
        opensIn.replace(0, 1, QDir::homePath());
    fillItemData({QStringLiteral("Letters"), before, QStringLiteral("*.*"), QString(), QString(), QString()},
                 false);
    frmItem editor;
    editor.show();
    // The answer is queued before the click, and the scripted chooser returns it.
    FileDialog::setNextAnswer(chosen);
    editor.Command3->click();
    QCOMPARE(FileDialog::requests().size(), 1);
    const FileDialog::Request request = FileDialog::requests().constFirst();
    // The desktop's folder chooser, opened at the path the box holds.
    QCOMPARE(request.kind, FileDialog::Kind::Folder);
    QCOMPARE(request.title, QStringLiteral("Select Path"));
    QCOMPARE(request.initialFileName, opensIn);
    QCOMPARE(editor.Text1[1]->text(), path);

    // A chosen folder needs no question on OK, even one that has gone since.
    editor.Command1->click();
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(ItemData[1], path);
    QVERIFY(m_endStatuses.isEmpty());
}

void TestfrmItem::cancelledBrowseWhitensThePathOnly()
{
    fillItemData(
        {QStringLiteral("Letters"), QString(), QStringLiteral("*.*"), QString(), QString(), QString()},
        false);
    frmItem editor;
    editor.show();
    // The name is set and the path is empty, so this click marks only the path.
    editor.Command1->click(); // marks the path red
    QCOMPARE(frmItem::background(editor.Text1[1]), Red);

    // std::nullopt stands for the user cancelling the chooser.
    FileDialog::setNextAnswer(std::nullopt);
    editor.Command3->click();
    // A cancelled browse leaves the text as it was but removes the red mark.
    QCOMPARE(editor.Text1[1]->text(), QString());
    QCOMPARE(frmItem::background(editor.Text1[1]), plain(editor));

    // A cancel keeps a path chosen before.
    FileDialog::setNextAnswer(QStringLiteral("/home/u/Letters"));
    editor.Command3->click();
    FileDialog::setNextAnswer(std::nullopt);
    editor.Command3->click();
    QCOMPARE(editor.Text1[1]->text(), QStringLiteral("/home/u/Letters/"));
    QCOMPARE(FileDialog::requests().last().initialFileName, QStringLiteral("/home/u/Letters/"));
    QVERIFY(m_endStatuses.isEmpty());
}

void TestfrmItem::typedPathIsCheckedOnOk_data()
{
    // "<dir>" is replaced with the temporary folder's path at run time.
    QTest::addColumn<QString>("typed");  // "<dir>" stands for a folder that exists
    QTest::addColumn<int>("answer");     // to the question about a folder that does not exist; 0: none asked
    QTest::addColumn<QString>("stored"); // "" when the dialog stays open
    QTest::newRow("existing folder, separator added") << "<dir>" << 0 << "<dir>/";
    QTest::newRow("existing folder with separator") << "<dir>/" << 0 << "<dir>/";
    // Answering Yes keeps a missing folder and adds its separator; answering No keeps the dialog
    // open.
    QTest::newRow("missing folder kept") << "<dir>/gone" << int(MessageBox::Yes) << "<dir>/gone/";
    QTest::newRow("missing folder refused") << "<dir>/gone" << int(MessageBox::No) << "";
    // A path to an existing file is questioned like a missing folder.
    QTest::newRow("a file is no folder") << "<dir>/memo.txt" << int(MessageBox::No) << "";
}

void TestfrmItem::typedPathIsCheckedOnOk()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, stored);
    // The temporary folder is deleted when dir goes out of scope. memo.txt exists from the moment
    // it is opened for writing.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("memo.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    typed.replace(QLatin1String("<dir>"), dir.path());
    stored.replace(QLatin1String("<dir>"), dir.path());

    fillItemData(Letters, false);
    ItemCancelled = true;
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // Typed, as the user types it.
    editor.Text1[1]->setFocus();
    editor.Text1[1]->selectAll();
    QTest::keyClicks(editor.Text1[1], typed);
    // The answer is queued only when a question is expected; 0 means no question is asked.
    if (answer)
        MessageBox::setNextAnswer(MessageBox::Answer(answer));
    editor.Command1->click();

    if (answer) {
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown question = MessageBox::shown().constFirst();
        QVERIFY2(question.prompt.contains(typed) &&
                     question.prompt.contains(QStringLiteral("does not exist")),
                 qPrintable(question.prompt));
        QCOMPARE(question.buttons, MessageBox::Buttons::YesNo);
        QCOMPARE(question.icon, MessageBox::Icon::Warning);
        // Return keeps the user in the dialog: a mistyped path is not stored by a reflex.
        QCOMPARE(question.defaultAnswer, int(MessageBox::No));
    } else {
        QVERIFY(MessageBox::shown().isEmpty());
    }
    // An empty stored value means refusal: the record is untouched, ItemCancelled keeps its preset
    // true, and focus returns to the path box so it can be corrected.
    if (stored.isEmpty()) {
        QVERIFY(editor.isVisible());
        QCOMPARE(ItemData, Letters);
        QVERIFY(ItemCancelled);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor.Text1[1]));
    } else {
        QVERIFY(!editor.isVisible());
        QCOMPARE(ItemData[1], stored);
        QVERIFY(!ItemCancelled);
    }
}

void TestfrmItem::clickWhitensARedBoxButTypingDoesNot_data()
{
    QTest::addColumn<int>("box"); // the box that fails its check
    QTest::newRow("name") << 0;
    QTest::newRow("path") << 1;
}

void TestfrmItem::clickWhitensARedBoxButTypingDoesNot()
{
    QFETCH(int, box);
    // With only boxes 0 and 1 in play, 1 - index names the other box: 0 gives 1 and 1 gives 0.
    const auto index = static_cast<std::size_t>(box);
    std::array<QString, 6> texts = {QStringLiteral("Letters"),
                                    QStringLiteral("/home/u/"),
                                    QStringLiteral("*.*"),
                                    QString(),
                                    QString(),
                                    QString()};
    texts[index].clear();
    fillItemData(texts, false);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.Command1->click();
    QVERIFY(editor.isVisible());
    // The click below must have something to whiten: the failed box is red, the other one is not.
    QCOMPARE(frmItem::background(editor.Text1[index]), Red);
    QCOMPARE(frmItem::background(editor.Text1[1 - index]), plain(editor));

    editor.Text1[index]->setFocus();
    // Typing fills the box but leaves the red mark in place.
    QTest::keyClicks(editor.Text1[index], QStringLiteral("Letters"));
    QCOMPARE(editor.Text1[index]->text(), QStringLiteral("Letters"));
    QCOMPARE(frmItem::background(editor.Text1[index]), Red);

    // Only a mouse click clears the mark, and the accessible description loses its "missing"
    // message with it.
    QTest::mouseClick(editor.Text1[index], Qt::LeftButton);
    QCOMPARE(frmItem::background(editor.Text1[index]), plain(editor));
    QCOMPARE(editor.Text1[index]->accessibleDescription().contains(QStringLiteral("missing")), false);
}

void TestfrmItem::clickWhitensTheDateBox()
{
    fillItemData(Letters, false);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The date box starts in the button-face colour. A click turns it plain while the time box
    // keeps its colour, so each box is whitened on its own.
    QVERIFY(frmItem::background(editor.Text1[4]) != plain(editor));
    QTest::mouseClick(editor.Text1[4], Qt::LeftButton);
    QCOMPARE(frmItem::background(editor.Text1[4]), plain(editor));
    QCOMPARE(frmItem::background(editor.Text1[5]), editor.palette().color(QPalette::Button));
}

void TestfrmItem::tabOrderFollowsTheForm()
{
    fillItemData(Letters, false);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // The dialog opens on the name, ready to be typed over.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor.Text1[0]));
    QCOMPARE(editor.Text1[0]->selectedText(), QStringLiteral("Letters"));

    // The expected focus after each Tab from the name: path, browse button, mask, group, check
    // box, date, then time.
    QList<QWidget*> order = {editor.Text1[1], editor.Command3, editor.Text1[2], editor.cboGroup,
                             editor.Check1,   editor.Text1[4], editor.Text1[5]};
    // The buttons come last, in the order the desktop places them.
    QList<QWidget*> buttons = {editor.Command1, editor.Command2};
    // The buttons are sorted by x position so the test does not assume which side the desktop puts
    // OK on.
    std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    // After the buttons, Tab wraps back to the name.
    order << buttons << editor.Text1[0];
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), expected->objectName());
    }
}

void TestfrmItem::enterInTheRealDialogPressesOk()
{
    fillItemData(Letters, false);
    ItemCancelled = true;
    frmItem editor;
    // The title is set before exec, and the timer below reads it from the dialog that is actually
    // open and modal.
    editor.setWindowTitle(QStringLiteral("Vostral v2.0 Edit Item"));
    QString caption;
    // A zero timer fires once exec's event loop runs. It finds the modal dialog, moves to the end
    // of the name, types " 2000" and presses Return, which the default OK button takes.
    QTimer::singleShot(0, this, [&] {
        auto* open = qobject_cast<frmItem*>(QApplication::activeModalWidget());
        // If no modal frmItem is found, nothing is typed and the 5000 ms timer below ends the
        // dialog as rejected, failing the exec comparison.
        if (!open)
            return;
        caption = open->windowTitle();
        open->Text1[0]->setFocus();
        QTest::keyClick(open->Text1[0], Qt::Key_End);
        QTest::keyClicks(open->Text1[0], QStringLiteral(" 2000"));
        QTest::keyClick(open->Text1[0], Qt::Key_Return);
    });
    // A guard so that a dialog that never closes ends with Rejected instead of blocking the run.
    QTimer::singleShot(5000, &editor, [&] { editor.done(QDialog::Rejected); });
    QCOMPARE(editor.exec(), int(QDialog::Accepted));
    QCOMPARE(caption, QStringLiteral("Vostral v2.0 Edit Item"));
    QCOMPARE(ItemData[0], QStringLiteral("Letters 2000"));
    QVERIFY(!ItemCancelled);
}

void TestfrmItem::tildeStandsForTheHomeFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // below the home folder
    // stored is relative to the home folder; the test prefixes QDir::homePath. "~" alone becomes
    // the home path plus "/".
    QTest::newRow("a folder in the home folder") << "~/Pictures"
                                                 << "/Pictures/";
    QTest::newRow("the home folder") << "~"
                                     << "/";
    QTest::newRow("with its separator") << "~/Pictures/"
                                        << "/Pictures/";
}

void TestfrmItem::tildeStandsForTheHomeFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // The tests' home folder is a temporary one of their own.
    QVERIFY(QDir::home().mkpath(QStringLiteral("Pictures")));
    fillItemData(Letters, false);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.Text1[1]->setFocus();
    editor.Text1[1]->selectAll();
    QTest::keyClicks(editor.Text1[1], typed);
    editor.Command1->click();
    // The folder exists: no question.
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).prompt));
    QVERIFY(!editor.isVisible());
    QCOMPARE(ItemData[1], QDir::homePath() + stored);
}

void TestfrmItem::stampTakesNoTyping()
{
    fillItemData(Letters, false);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // The date and time boxes are read-only, so End, typing and Backspace change nothing in them.
    for (int i : {4, 5}) {
        QVERIFY(editor.Text1[i]->isReadOnly());
        editor.Text1[i]->setFocus();
        QTest::keyClick(editor.Text1[i], Qt::Key_End);
        QTest::keyClicks(editor.Text1[i], QStringLiteral("99"));
        QTest::keyClick(editor.Text1[i], Qt::Key_Backspace);
        QCOMPARE(editor.Text1[i]->text(), Letters[std::size_t(i)]);
    }
    // OK then writes the record back unchanged.
    editor.Command1->click();
    QCOMPARE(ItemData, Letters);
}

void TestfrmItem::sharedArchiveIsTold_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("newItem");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told"); // the other item named in the warning; "" for none
    QTest::addColumn<int>("answer");
    const QStringList others{QStringLiteral("Work notes"), QStringLiteral("Letters")};
    // The archive name is the first word of the item name. "Work photos" gives Work.zip, which
    // "Work notes" already uses, and "Workshop" gives its own archive.
    QTest::newRow("new item, shared") << "New Item" << true << "Work photos"
                                      << "Work notes" << int(MessageBox::Yes);
    QTest::newRow("new item, shared, refused") << "New Item" << true << "Work photos"
                                               << "Work notes" << int(MessageBox::No);
    QTest::newRow("new item, an archive of its own") << "New Item" << true << "Workshop"
                                                     << "" << 0;
    QTest::newRow("renamed into another's archive") << "Tax" << false << "Letters to Ann"
                                                    << "Letters" << int(MessageBox::Yes);
    // Renaming "Work" to "Work diary" keeps the same archive, so no warning is shown, although
    // "Work notes" shares that archive too.
    QTest::newRow("renamed, same archive as before") << "Work" << false << "Work diary"
                                                     << "" << 0;
}

void TestfrmItem::sharedArchiveIsTold()
{
    QFETCH(QString, opened);
    QFETCH(bool, newItem);
    QFETCH(QString, typed);
    QFETCH(QString, told);
    QFETCH(int, answer);
    std::array<QString, 6> texts = Letters;
    texts[0] = opened;
    fillItemData(texts, false);
    ItemCancelled = true;
    frmItem editor;
    // setOtherItems passes the other items' names and whether this item is new.
    editor.setOtherItems({QStringLiteral("Work notes"), QStringLiteral("Letters")}, newItem);
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // There is no setFocus or selectAll here: the test relies on the dialog opening with the name
    // focused and selected, so the typing replaces the opened name.
    QTest::keyClicks(editor.Text1[0], typed);
    if (answer)
        MessageBox::setNextAnswer(answer);
    editor.Command1->click();
    if (told.isEmpty()) {
        QVERIFY(MessageBox::shown().isEmpty());
    } else {
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown warning = MessageBox::shown().constFirst();
        // The archive name is the typed name's first word, taken with section. For example,
        // "Letters to Ann" gives the prompt "Letters to Ann backs up into Letters.zip, which
        // Letters also uses."
        const QString base = typed.section(QLatin1Char(' '), 0, 0);
        QVERIFY2(warning.prompt.startsWith(
                     QStringLiteral("%1 backs up into %2.zip, which %3 also uses.").arg(typed, base, told)),
                 qPrintable(warning.prompt));
        QCOMPARE(warning.buttons, MessageBox::Buttons::YesNo);
        QCOMPARE(warning.icon, MessageBox::Icon::Warning);
    }
    // Answering No keeps the dialog open with focus back on the name. A Yes, or no question at
    // all, closes the dialog and stores the typed name.
    if (answer == MessageBox::No) {
        QVERIFY(editor.isVisible());
        QVERIFY(ItemCancelled);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor.Text1[0]));
    } else {
        QVERIFY(!editor.isVisible());
        QCOMPARE(ItemData[0], typed);
    }
}

// QTEST_MAIN creates the application and runs every private slot, calling init before each test
// and each data row. The moc include is needed because the Q_OBJECT class is declared in this
// file.
QTEST_MAIN(TestfrmItem)
#include "TestfrmItem.moc"
