#include "app/Main.h"
#include "item/ItemData.h"
#include "item/frmItem.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);

void fillItemData(const std::array<QString, 6>& texts, bool subFolders)
{
    ItemData = texts;
    ItemSubFolders = subFolders;
}

const std::array<QString, 6> Letters = {QStringLiteral("Letters"),    QStringLiteral("/home/u/Letters/"),
                                        QStringLiteral("*.doc"),      QStringLiteral("Office"),
                                        QStringLiteral("14/12/1999"), QStringLiteral("09:41:07")};

} // namespace

/// The item editor on its own, filled through ItemData as the item commands fill it.
class TestfrmItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loadFillsTheControls();
    void controlsStandWhereTheyShould();
    void bothChecksFailInOrder();
    void emptyMaskBecomesAllFiles();
    void oneBlankNameIsAccepted();
    void okWritesEveryElement();
    void cancelLeavesTheRecord();
    void browseKeepsTheFolder_data();
    void browseKeepsTheFolder();
    void cancelledBrowseWhitensThePathOnly();
    void clickWhitensARedBoxButTypingDoesNot();
    void clickWhitensTheDateBox();
    void tabOrderStartsOnOk();
    void enterInTheRealDialogPressesOk();

private:
    QList<int> m_endStatuses;
};

void TestfrmItem::initTestCase()
{
    setApplicationIdentity();
    initResources();
    ErrorReport::setEndHandler([this](int status) { m_endStatuses.append(status); });
}

void TestfrmItem::init()
{
    MessageBox::setScripted(true);
    MessageBox::clearShown();
    FileDialog::setScripted(true);
    FileDialog::clearRequests();
    fillItemData({}, false);
    ItemCancelled = false;
    m_endStatuses.clear();
}

void TestfrmItem::loadFillsTheControls()
{
    fillItemData(Letters, true);
    frmItem editor;
    for (std::size_t i = 0; i < 6; ++i)
        QCOMPARE(editor.Text1[i]->text(), Letters[i]);
    QVERIFY(editor.Check1->isChecked());
    QCOMPARE(frmItem::background(editor.Text1[0]), White);
    QCOMPARE(frmItem::background(editor.Text1[1]), White);
    // The date and time boxes start in the button-face colour.
    QCOMPARE(frmItem::background(editor.Text1[4]), editor.palette().color(QPalette::Button));
    QVERIFY(!editor.Text1[1]->isEnabled());
    QVERIFY(editor.Text1[3]->isHidden());
    QVERIFY(editor.Label1[5]->isHidden());

    fillItemData(Letters, false);
    frmItem unchecked;
    QVERIFY(!unchecked.Check1->isChecked());
}

void TestfrmItem::controlsStandWhereTheyShould()
{
    frmItem editor;
    auto twips = [](const QRect& r) {
        return QRectF(Twips::fromPixelsX(r.x()), Twips::fromPixelsY(r.y()), Twips::fromPixelsX(r.width()),
                      Twips::fromPixelsY(r.height()));
    };
    auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.x() - b.x()) <= 15 && std::abs(a.y() - b.y()) <= 15 &&
               std::abs(a.width() - b.width()) <= 15 && std::abs(a.height() - b.height()) <= 15;
    };
    QVERIFY(near(twips(editor.Text1[0]->geometry()), QRectF(1080, 120, 2535, 285)));
    QVERIFY(near(twips(editor.Text1[1]->geometry()), QRectF(1080, 480, 4215, 285)));
    QVERIFY(near(twips(editor.Command3->geometry()), QRectF(5400, 480, 375, 255)));
    QVERIFY(near(twips(editor.Text1[5]->geometry()), QRectF(4320, 1320, 1455, 285)));
    QVERIFY(near(twips(editor.Command1->geometry()), QRectF(4680, 1800, 1215, 495)));
    // Every visible control stands whole inside the dialog.
    for (QWidget* control : editor.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isHidden())
            QVERIFY2(editor.rect().contains(control->geometry()), qPrintable(control->objectName()));
    QCOMPARE(editor.Label1[3]->text(), QStringLiteral("Date"));
    QCOMPARE(editor.Label1[5]->text(), QStringLiteral("Group"));
    QCOMPARE(editor.Command2->text(), QStringLiteral("&Cancel"));
    QCOMPARE(editor.Check1->text(), QStringLiteral("Sub-folders"));
    QVERIFY(editor.Command1->isDefault());
    QVERIFY(editor.Label1[3]->font().italic() && editor.Label1[3]->font().bold());
}

void TestfrmItem::bothChecksFailInOrder()
{
    fillItemData({QString(), QString(), QString(), QStringLiteral("Office"), QString(), QString()}, false);
    frmItem editor;
    editor.show();
    editor.Check1->setChecked(true);
    editor.Command1->click();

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
    QCOMPARE(editor.Text1[2]->text(), QStringLiteral("*.*"));
    // The dialog stays open and nothing is written.
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.result(), 0);
    QCOMPARE(ItemData[2], QString());
    QVERIFY(!ItemSubFolders);
    QVERIFY(!ItemCancelled);

    // Only the path missing: one message.
    MessageBox::clearShown();
    editor.Text1[0]->setText(QStringLiteral("Letters"));
    editor.Command1->click();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().at(0).prompt, QStringLiteral("Path is missing"));
    QVERIFY(editor.isVisible());
}

void TestfrmItem::emptyMaskBecomesAllFiles()
{
    fillItemData({QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"), QString(), QString(),
                  QString(), QString()},
                 false);
    frmItem editor;
    editor.show();
    editor.Command1->click();
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(editor.Text1[2]->text(), QStringLiteral("*.*"));
    QCOMPARE(ItemData[2], QStringLiteral("*.*"));
    QVERIFY(!editor.isVisible());
    QCOMPARE(editor.result(), int(QDialog::Accepted));
}

void TestfrmItem::oneBlankNameIsAccepted()
{
    fillItemData(
        {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QString(), QString(), QString()},
        false);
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
    editor.Text1[4]->setText(QStringLiteral("01/01/2000"));
    editor.Text1[5]->setText(QStringLiteral("not a time"));
    editor.Check1->setChecked(true);
    editor.Command1->click();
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

void TestfrmItem::cancelLeavesTheRecord()
{
    fillItemData(Letters, false);
    frmItem editor;
    editor.show();
    editor.Text1[0]->setText(QStringLiteral("Changed"));
    editor.Check1->setChecked(true);
    editor.Command2->click();
    QCOMPARE(ItemData, Letters);
    QVERIFY(!ItemSubFolders);
    QVERIFY(ItemCancelled);
    QVERIFY(!editor.isVisible());
}

void TestfrmItem::browseKeepsTheFolder_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");
    QTest::newRow("file in a folder") << ""
                                      << "/home/u/Data/Letters/memo.txt"
                                      << "/home/u/Data/Letters/";
    QTest::newRow("file at the root") << "/home/u/"
                                      << "/memo.txt"
                                      << "/";
    QTest::newRow("typed wildcard name") << "/home/u/"
                                         << "/home/u/Tax/*.*"
                                         << "/home/u/Tax/";
    QTest::newRow("blanks in the folder") << ""
                                          << "/home/u/My Letters/a b.txt"
                                          << "/home/u/My Letters/";
    QTest::newRow("no separator at all") << "/home/u/"
                                         << "memo.txt"
                                         << "";
}

void TestfrmItem::browseKeepsTheFolder()
{
    QFETCH(QString, before);
    QFETCH(QString, chosen);
    QFETCH(QString, path);
    fillItemData({QStringLiteral("Letters"), before, QStringLiteral("*.*"), QString(), QString(), QString()},
                 false);
    frmItem editor;
    editor.show();
    FileDialog::setNextAnswer(chosen);
    editor.Command3->click();
    QCOMPARE(FileDialog::requests().size(), 1);
    const FileDialog::Request request = FileDialog::requests().constFirst();
    QCOMPARE(request.title, QStringLiteral("Select Path"));
    QCOMPARE(request.filter, QStringLiteral("*.*"));
    QCOMPARE(request.initialFileName, before + QStringLiteral("*.*"));
    QCOMPARE(editor.Text1[1]->text(), path);
    QVERIFY(m_endStatuses.isEmpty());
}

void TestfrmItem::cancelledBrowseWhitensThePathOnly()
{
    fillItemData(
        {QStringLiteral("Letters"), QString(), QStringLiteral("*.*"), QString(), QString(), QString()},
        false);
    frmItem editor;
    editor.show();
    editor.Command1->click(); // marks the path red
    QCOMPARE(frmItem::background(editor.Text1[1]), Red);

    FileDialog::setNextAnswer(std::nullopt);
    editor.Command3->click();
    QCOMPARE(editor.Text1[1]->text(), QString());
    QCOMPARE(frmItem::background(editor.Text1[1]), White);

    // A cancel keeps a path chosen before.
    FileDialog::setNextAnswer(QStringLiteral("/home/u/Letters/memo.txt"));
    editor.Command3->click();
    FileDialog::setNextAnswer(std::nullopt);
    editor.Command3->click();
    QCOMPARE(editor.Text1[1]->text(), QStringLiteral("/home/u/Letters/"));
    QCOMPARE(FileDialog::requests().last().initialFileName, QStringLiteral("/home/u/Letters/*.*"));
    QVERIFY(m_endStatuses.isEmpty());
}

void TestfrmItem::clickWhitensARedBoxButTypingDoesNot()
{
    fillItemData(
        {QString(), QStringLiteral("/home/u/"), QStringLiteral("*.*"), QString(), QString(), QString()},
        false);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.Command1->click();
    QCOMPARE(frmItem::background(editor.Text1[0]), Red);

    editor.Text1[0]->setFocus();
    QTest::keyClicks(editor.Text1[0], QStringLiteral("Letters"));
    QCOMPARE(editor.Text1[0]->text(), QStringLiteral("Letters"));
    QCOMPARE(frmItem::background(editor.Text1[0]), Red);

    QTest::mouseClick(editor.Text1[0], Qt::LeftButton);
    QCOMPARE(frmItem::background(editor.Text1[0]), White);
}

void TestfrmItem::clickWhitensTheDateBox()
{
    fillItemData(Letters, false);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(frmItem::background(editor.Text1[4]) != White);
    QTest::mouseClick(editor.Text1[4], Qt::LeftButton);
    QCOMPARE(frmItem::background(editor.Text1[4]), White);
    // A click on the disabled path box does nothing.
    QTest::mouseClick(editor.Text1[1], Qt::LeftButton);
    QCOMPARE(frmItem::background(editor.Text1[1]), White);
}

void TestfrmItem::tabOrderStartsOnOk()
{
    fillItemData(Letters, false);
    frmItem editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor.Command1));

    const QList<QWidget*> order = {editor.Command2, editor.Text1[0], editor.Text1[2],
                                   editor.Text1[4], editor.Text1[5], editor.Check1,
                                   editor.Command3, editor.Picture1, editor.Command1};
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
    editor.setWindowTitle(QStringLiteral("Vostral v2.0 Edit Item"));
    QString caption;
    QTimer::singleShot(0, this, [&] {
        auto* open = qobject_cast<frmItem*>(QApplication::activeModalWidget());
        if (!open)
            return;
        caption = open->windowTitle();
        open->Text1[0]->setFocus();
        QTest::keyClicks(open->Text1[0], QStringLiteral(" 2000"));
        QTest::keyClick(open->Text1[0], Qt::Key_Return);
    });
    QTimer::singleShot(5000, &editor, [&] { editor.done(QDialog::Rejected); });
    QCOMPARE(editor.exec(), int(QDialog::Accepted));
    QCOMPARE(caption, QStringLiteral("Vostral v2.0 Edit Item"));
    QCOMPARE(ItemData[0], QStringLiteral("Letters 2000"));
    QVERIFY(!ItemCancelled);
}

QTEST_MAIN(TestfrmItem)
#include "TestfrmItem.moc"
