// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/frmBrowser.h"

#include "browser/PageDisplay.h"
#include "browser/UnavailablePageDisplay.h"
#include "browser/WebEngineEnvironment.h"
#include "browser/WebEnginePageDisplay.h"
#include "platform/Platform.h"
#include "platform/VostralError.h"
#include "ui/ErrorReport.h"
#include "ui/Resources.h"
#include "ui/Twips.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

namespace {

// Places and sizes in twips.
constexpr double WindowLeft = 3060;
constexpr double WindowTop = 3345;
constexpr double WindowWidth = 6540;
constexpr double WindowHeight = 5130;
// The toolbar is as tall as the address panel's top offset, so the panel starts right below it.
constexpr double ToolBarHeight = 420;
constexpr double AddressPanelTop = 420;
constexpr double AddressPanelHeight = 675;
constexpr QRectF LabelTwips(45, 60, 3075, 255);
constexpr QRectF AddressBoxTwips(45, 300, 3795, 315);
constexpr double DisplayLeft = 50;
// The panel ends at 420 + 675 = 1095 twips, so the display starts 120 twips below it.
constexpr double DisplayTop = 1215;
constexpr double DisplayWidth = 5393;
constexpr double DisplayHeight = 3734;
// Form_Resize subtracts this from the window's width and height.
constexpr double Margin = 100;

// While the timer runs, Busy is polled this often and the title reads "Working...".
constexpr int BusyPollMs = 5;
// eventFilter maps both Return and keypad Enter to this code.
constexpr int KeyEnter = 13;

// Keys and icons share their index: the constructor pairs entry i of each, and loops over exactly
// six.
const char* const ButtonKeys[] = {"Back", "Forward", "Stop", "Refresh", "Home", "Search"};
const char* const ButtonIcons[] = {":/browser/back.svg",    ":/browser/forward.svg", ":/browser/stop.svg",
                                   ":/browser/refresh.svg", ":/browser/home.svg",    ":/browser/search.svg"};

// Converts a twip rectangle to a pixel rectangle through Twips.
QRect toPixels(const QRectF& twips)
{
    return Twips::toPixels(twips.left(), twips.top(), twips.width(), twips.height());
}

} // namespace

// A null display means the real one is created here; tests pass their own. The window has no
// parent.
frmBrowser::frmBrowser(PageDisplay* display) : QWidget(nullptr)
{
    initResources();
    setObjectName(QStringLiteral("frmBrowser"));
    // A sizable window of its own that does not appear in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    setGeometry(Twips::toPixels(WindowLeft, WindowTop, WindowWidth, WindowHeight));

    // Icons are stored in ButtonIcons order and read back by index when the buttons are made.
    for (const char* file : ButtonIcons)
        imlIcons.append(QIcon(QString::fromLatin1(file)));

    tbToolBar = new QToolBar(this);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setMovable(false);
    tbToolBar->setFloatable(false);
    tbToolBar->setIconSize(QSize(24, 24));
    tbToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int i = 0; i < 6; ++i) {
        const QString key = QString::fromLatin1(ButtonKeys[i]);
        // The key is both the action's text and what the click passes to tbToolBar_ButtonClick.
        QAction* button = tbToolBar->addAction(imlIcons.at(i), key);
        button->setObjectName(key);
        button->setData(key);
        button->setToolTip(key);
        connect(button, &QAction::triggered, this, [this, key] { tbToolBar_ButtonClick(key); });
        // The keyboard reaches the buttons too: Tab, then Space.
        if (QWidget* widget = tbToolBar->widgetForAction(button))
            widget->setFocusPolicy(Qt::TabFocus);
    }

    picAddress = new QWidget(this);
    picAddress->setObjectName(QStringLiteral("picAddress"));

    lblAddress = new QLabel(QStringLiteral("&Address:"), picAddress);
    lblAddress->setObjectName(QStringLiteral("lblAddress"));
    lblAddress->setGeometry(toPixels(LabelTwips));

    cboAddress = new QComboBox(picAddress);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    cboAddress->setEditable(true);
    // The list holds the starting address only: Enter must not add the typed text, and no completion may
    // change what the user typed.
    cboAddress->setInsertPolicy(QComboBox::NoInsert);
    cboAddress->setCompleter(nullptr);
    // The box's twip rectangle is kept so that Form_Load can move it and Form_Resize can change
    // its width. placeAddressBox then converts it again.
    m_cboAddressTwips = AddressBoxTwips;
    placeAddressBox();
    // The "&" in the label makes Alt+A move the focus into the box.
    lblAddress->setBuddy(cboAddress);
    // The filter routes the box's key presses to cboAddress_KeyPress.
    cboAddress->lineEdit()->installEventFilter(this);
    connect(cboAddress, &QComboBox::activated, this, [this] { cboAddress_Click(); });

    // If a display was passed in, this window takes it over through setParent and deletes it with
    // itself.
    brwWebBrowser = display ? display : createPageDisplay();
    brwWebBrowser->setParent(this);
    brwWebBrowser->setObjectName(QStringLiteral("brwWebBrowser"));
    brwWebBrowser->move(Twips::toPixelsX(DisplayLeft), Twips::toPixelsY(DisplayTop));
    // This is the starting size, until the first Form_Resize.
    brwWebBrowser->setSize(DisplayWidth, DisplayHeight);
    connect(brwWebBrowser, &PageDisplay::downloadComplete, this,
            [this] { brwWebBrowser_DownloadComplete(); });

    timTimer = new QTimer(this);
    timTimer->setObjectName(QStringLiteral("timTimer"));
    // The timer is not started here: Form_Load, the buttons and the address box start it before
    // each load.
    timTimer->setInterval(BusyPollMs);
    connect(timTimer, &QTimer::timeout, this, [this] { timTimer_Timer(); });
}

frmBrowser::~frmBrowser() = default;

// If any web engine part is missing, a display that shows the missing parts is used instead of the
// engine.
PageDisplay* frmBrowser::createPageDisplay()
{
    const QString missing = missingWebEngineParts();
    if (!missing.isEmpty())
        return new UnavailablePageDisplay(missing);
    return new WebEnginePageDisplay(productPageAddress(), searchPageAddress());
}

QString frmBrowser::installedPage(const QString& fileName)
{
    // The page is a file URL to the installed doc folder.
    return QUrl::fromLocalFile(Platform::installedFilePath(QStringLiteral("doc/") + fileName)).toString();
}

QString frmBrowser::productPageAddress()
{
    return installedPage(QStringLiteral("index.html"));
}

QString frmBrowser::searchPageAddress()
{
    return installedPage(QStringLiteral("search.html"));
}

// Form_Load runs only on the first show. The loop runs until closeEvent quits it.
void frmBrowser::showModal()
{
    setWindowModality(Qt::ApplicationModal);
    if (!m_loaded)
        Form_Load();
    show();
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    // The pointer is reset after the loop ends, so a later close never reaches a loop that no
    // longer exists.
    m_modalLoop = nullptr;
}

void frmBrowser::trapStep(const std::function<void()>& step)
{
    // Each step goes to ErrorReport's trap on its own, with a handler that does nothing with the
    // VostralError it gets.
    ErrorReport::runHandlerWithTrap(this, step, [](const VostralError&) {});
}

void frmBrowser::placeAddressBox()
{
    cboAddress->setGeometry(toPixels(m_cboAddressTwips));
}

void frmBrowser::Form_Load()
{
    // This is set first, so that showModal never calls Form_Load twice.
    m_loaded = true;
    // The window is shown before Form_Resize reads its width and height.
    trapStep([this] { show(); });
    trapStep([this] { tbToolBar->repaint(); });
    trapStep([this] { Form_Resize(); });
    trapStep([this] {
        // The box moves to left 50 and top 60 + 255 + 15 = 330 twips, just under the label.
        m_cboAddressTwips.moveTo(50, LabelTwips.top() + LabelTwips.height() + 15);
        placeAddressBox();
    });
    // With no starting address, nothing loads, the timer stays off and the title stays empty.
    if (StartingAddress.isEmpty())
        return;
    trapStep([this] { cboAddress->setEditText(StartingAddress); });
    // The list's only item is the starting address.
    trapStep([this] { cboAddress->addItem(cboAddress->currentText()); });
    // The timer starts before Navigate, so the title shows "Working..." during the load.
    trapStep([this] { timTimer->start(); });
    trapStep([this] { brwWebBrowser->Navigate(StartingAddress); });
}

void frmBrowser::Form_Resize()
{
    // A minimised window or one smaller than the margins gives negative sizes; those become zero.
    const double innerWidth = Twips::fromPixelsX(width());
    // For a window 6540 by 5130 twips, the box becomes 6440 wide and the display 6440 by 5130 -
    // 1095 - 100 = 3935.
    const double innerHeight = Twips::fromPixelsY(height());
    m_cboAddressTwips.setWidth(std::max(0.0, innerWidth - Margin));
    placeAddressBox();
    // These sizes may be negative; setSize turns them into zero.
    brwWebBrowser->setSize(innerWidth - Margin,
                           innerHeight - (AddressPanelTop + AddressPanelHeight) - Margin);
}

// Once the display is no longer busy, the timer stops itself and the title becomes the page's
// name.
void frmBrowser::timTimer_Timer()
{
    ErrorReport::runHandler(this, [this] {
        if (brwWebBrowser->Busy()) {
            setWindowTitle(QStringLiteral("Working..."));
        } else {
            timTimer->stop();
            setWindowTitle(brwWebBrowser->LocationName());
        }
    });
}

void frmBrowser::brwWebBrowser_DownloadComplete()
{
    // The title is set at once when a load ends, without waiting for the next tick.
    trapStep([this] { setWindowTitle(brwWebBrowser->LocationName()); });
}

void frmBrowser::tbToolBar_ButtonClick(const QString& key)
{
    // The timer starts for every button, including Stop, which stops it again.
    trapStep([this] { timTimer->start(); });
    if (key == QLatin1String("Back")) {
        // With no earlier page, GoBack raises NoHistoryEntry, which goes to the trap.
        trapStep([this] { brwWebBrowser->GoBack(); });
    } else if (key == QLatin1String("Forward")) {
        trapStep([this] { brwWebBrowser->GoForward(); });
    } else if (key == QLatin1String("Refresh")) {
        trapStep([this] { brwWebBrowser->Refresh(); });
    } else if (key == QLatin1String("Home")) {
        trapStep([this] { brwWebBrowser->GoHome(); });
    } else if (key == QLatin1String("Search")) {
        trapStep([this] { brwWebBrowser->GoSearch(); });
    } else if (key == QLatin1String("Stop")) {
        // The timer stops before Stop, so that no tick can set "Working..." after the final title.
        trapStep([this] { timTimer->stop(); });
        trapStep([this] { brwWebBrowser->Stop(); });
        trapStep([this] { setWindowTitle(brwWebBrowser->LocationName()); });
    }
}

// An address that cannot be opened raises inside Navigate, and that goes to runHandler.
void frmBrowser::cboAddress_Click()
{
    ErrorReport::runHandler(this, [this] {
        timTimer->start();
        brwWebBrowser->Navigate(cboAddress->currentText());
    });
}

void frmBrowser::cboAddress_KeyPress(int keyAscii)
{
    // Every key arrives here, but only Enter loads the typed address.
    if (keyAscii != KeyEnter)
        return;
    trapStep([this] {
        timTimer->start();
        brwWebBrowser->Navigate(cboAddress->currentText());
    });
}

void frmBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The toolbar and the address panel are docked to the top and follow the window's width.
    tbToolBar->setGeometry(0, 0, width(), Twips::toPixelsY(ToolBarHeight));
    picAddress->setGeometry(0, Twips::toPixelsY(AddressPanelTop), width(),
                            Twips::toPixelsY(AddressPanelHeight));
    ErrorReport::runHandler(this, [this] { Form_Resize(); });
}

void frmBrowser::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // The loop is set only during showModal, so a window shown otherwise just closes.
    if (m_modalLoop)
        m_modalLoop->quit();
}

bool frmBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the box's line edit are looked at.
    if (watched == cboAddress->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        int keyAscii = 0;
        // Other keys pass the code of their first character. Keys without text, such as arrows,
        // give 0 and are not passed on.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            keyAscii = KeyEnter;
        else if (!key->text().isEmpty())
            keyAscii = key->text().at(0).unicode();
        if (keyAscii != 0)
            cboAddress_KeyPress(keyAscii);
    }
    // The key goes on to the box unchanged.
    return QWidget::eventFilter(watched, event);
}
