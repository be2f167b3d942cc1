#include "item/frmItem.h"

#include "item/ItemData.h"
#include "platform/Platform.h"
#include "ui/DialogFont.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);

} // namespace

frmItem::frmItem(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmItem"));
    setWindowTitle(QStringLiteral("Vostral v2.0"));
    // Sizable through its frame; a size grip would sit on the OK button. The buttons reach down to 2295
    // twips, so the inner area is a little higher than 2280 to show them whole.
    resize(Twips::toPixelsX(5940), Twips::toPixelsY(2400));
    setFont(dialogFont());

    auto place = [](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(Twips::toPixels(left, top, width, height));
    };
    const char* labels[6] = {"Item", "Path", "Mask", "Date", "Time", "Group"};
    const double labelPlaces[6][2] = {{120, 120},  {120, 480},   {120, 840},
                                      {3240, 960}, {3240, 1320}, {120, 1200}};
    for (int i = 0; i < 6; ++i) {
        Label1[i] = new QLabel(QString::fromLatin1(labels[i]), this);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1[i]->setFont(dialogFont(8.25, true, i == 3 || i == 4));
        place(Label1[i], labelPlaces[i][0], labelPlaces[i][1], 735, 255);
    }
    Label1[5]->setVisible(false);

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setFocusPolicy(Qt::TabFocus);
    place(Picture1, 3960, 840, 1575, 855);

    const double boxPlaces[6][4] = {{1080, 120, 2535, 285}, {1080, 480, 4215, 285}, {1080, 840, 1335, 285},
                                    {1080, 1200, 735, 285}, {4320, 960, 1455, 285}, {4320, 1320, 1455, 285}};
    for (int i = 0; i < 6; ++i) {
        Text1[i] = new QLineEdit(this);
        Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        place(Text1[i], boxPlaces[i][0], boxPlaces[i][1], boxPlaces[i][2], boxPlaces[i][3]);
        Text1[i]->installEventFilter(this);
        Text1[i]->setAutoFillBackground(true);
    }
    Text1[1]->setEnabled(false);
    Text1[3]->setVisible(false);
    for (int i : {4, 5}) {
        Text1[i]->setFrame(false);
        Text1[i]->setFont(dialogFont(8.25, true, true));
        setBackground(Text1[i], palette().color(QPalette::Button));
        Text1[i]->raise();
    }

    Command3 = new QPushButton(QStringLiteral("..."), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    place(Command3, 5400, 480, 375, 255);

    Check1 = new QCheckBox(QStringLiteral("Sub-folders"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setFont(dialogFont(8.25, true));
    place(Check1, 1080, 1560, 1575, 375);

    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    place(Command2, 3360, 1800, 1215, 495);
    Command1 = new QPushButton(QStringLiteral("&OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, 4680, 1800, 1215, 495);
    for (QPushButton* b : {Command1, Command2, Command3})
        b->setAutoDefault(false);
    Command1->setDefault(true);

    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Text1[0]);
    setTabOrder(Text1[0], Text1[2]);
    setTabOrder(Text1[2], Text1[4]);
    setTabOrder(Text1[4], Text1[5]);
    setTabOrder(Text1[5], Check1);
    setTabOrder(Check1, Command3);
    setTabOrder(Command3, Picture1);

    connect(Command1, &QPushButton::clicked, this,
            [this] { ErrorReport::runHandler(this, [this] { Command1_Click(); }); });
    connect(Command2, &QPushButton::clicked, this,
            [this] { ErrorReport::runHandler(this, [this] { Command2_Click(); }); });
    connect(Command3, &QPushButton::clicked, this,
            [this] { ErrorReport::runHandler(this, [this] { Command3_Click(); }); });

    Form_Load();
    Command1->setFocus();
}

void frmItem::Form_Load()
{
    for (int i = 0; i < 6; ++i)
        Text1[i]->setText(ItemData[i]);
    Check1->setChecked(ItemSubFolders);
    setBackground(Text1[0], White);
    setBackground(Text1[1], White);
}

void frmItem::Command1_Click()
{
    bool failed = false;
    if (Text1[0]->text().isEmpty()) {
        setBackground(Text1[0], Red);
        MessageBox::show(this, QStringLiteral("Item name is missing"), MessageBox::Buttons::Ok,
                         MessageBox::Icon::Critical, QStringLiteral("Error in input"));
        failed = true;
    }
    if (Text1[1]->text().isEmpty()) {
        setBackground(Text1[1], Red);
        MessageBox::show(this, QStringLiteral("Path is missing"), MessageBox::Buttons::Ok,
                         MessageBox::Icon::Critical, QStringLiteral("Error in input"));
        failed = true;
    }
    if (Text1[2]->text().isEmpty())
        Text1[2]->setText(QStringLiteral("*.*"));
    if (failed)
        return;

    for (int i = 0; i < 6; ++i)
        ItemData[i] = Text1[i]->text();
    ItemSubFolders = Check1->isChecked();
    ItemCancelled = false;
    accept();
}

void frmItem::Command2_Click()
{
    ItemCancelled = true;
    QDialog::reject();
}

void frmItem::reject()
{
    ErrorReport::runHandler(this, [this] { Command2_Click(); });
}

void frmItem::Command3_Click()
{
    setBackground(Text1[1], White);
    const auto chosen = FileDialog::getOpenFileName(
        this, QStringLiteral("Select Path"), QStringLiteral("*.*"), Text1[1]->text() + QStringLiteral("*.*"));
    if (!chosen)
        return;
    // Keep the folder of the chosen file, up to and including its last separator.
    const qsizetype last = chosen->lastIndexOf(Platform::pathSeparator());
    Text1[1]->setText(chosen->left(last + 1));
}

void frmItem::Text1_Click(int index)
{
    setBackground(Text1[index], White);
}

QColor frmItem::background(const QLineEdit* box)
{
    return box->palette().color(QPalette::Base);
}

bool frmItem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < 6; ++i)
            if (watched == Text1[i] && Text1[i]->isEnabled())
                ErrorReport::runHandler(this, [this, i] { Text1_Click(i); });
    }
    return QDialog::eventFilter(watched, event);
}

void frmItem::setBackground(QLineEdit* box, const QColor& colour)
{
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
}
