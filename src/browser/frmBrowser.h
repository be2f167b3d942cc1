// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class PageDisplay;
class QComboBox;
class QEventLoop;
class QLabel;
class QTimer;
class QToolBar;

/// A small web browser window: toolbar, address box and page display, with a busy caption. The opener
/// sets StartingAddress and calls showModal(); each opening uses a fresh window.
class frmBrowser : public QWidget
{
    Q_OBJECT

public:
    /// The window takes ownership of display; without one it uses the web engine with the product page as
    /// its home page (or, where the engine is not completely installed, a display that says what to
    /// install). The window has no owner.
    explicit frmBrowser(PageDisplay* display = nullptr);
    ~frmBrowser() override;

    /// The address loaded at load; empty means no page is loaded.
    QString StartingAddress;

    /// The product page installed with the program, as a file:// address.
    static QString productPageAddress();
    /// The search page of the Search button: a local page with a web search form.
    static QString searchPageAddress();

    /// Loads the window (which shows it) and runs it modally; returns when the window has been closed.
    void showModal();

    // Event handlers. The toolkit raises them; they are public so that a test can raise one directly.
    void Form_Load();
    void Form_Resize();
    void timTimer_Timer();
    void brwWebBrowser_DownloadComplete();
    void tbToolBar_ButtonClick(const QString& key);
    void cboAddress_Click();
    void cboAddress_KeyPress(int keyAscii);

    /// The address box's place and size in twips, as the layout rules last set them.
    QRectF cboAddressTwips() const { return m_cboAddressTwips; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void trapStep(const std::function<void()>& step);
    void placeAddressBox();
    static QString installedPage(const QString& fileName);
    /// The web engine's display, or where the engine is not completely installed, one that says so.
    static PageDisplay* createPageDisplay();

    QToolBar* tbToolBar;
    QWidget* picAddress;
    QLabel* lblAddress;
    QComboBox* cboAddress;
    PageDisplay* brwWebBrowser;
    QTimer* timTimer;
    QList<QIcon> imlIcons;

    QRectF m_cboAddressTwips;
    bool m_loaded = false;
    QEventLoop* m_modalLoop = nullptr;
};
