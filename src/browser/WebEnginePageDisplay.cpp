// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/WebEnginePageDisplay.h"

#include "platform/VostralError.h"

#include <QDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace {

// The engine reports a load through loadStarted a moment after it was asked for one, and reports nothing
// but a new address for a move inside the same page. A request counts as a load in progress until one of
// those arrives, and at most this long, so that a request the engine answers with nothing ends too.
constexpr qint64 RequestWithoutAnswerMs = 2000;

// For a page without a title the engine makes one from its address: the whole address, the address
// without its scheme, or the file name.
bool isTitleFromAddress(const QString& title, const QUrl& url)
{
    QString withoutScheme = url.toString(QUrl::RemoveScheme);
    if (withoutScheme.startsWith(QLatin1String("//")))
        withoutScheme.remove(0, 2);
    return title == url.toString() || title == url.toDisplayString() || title == withoutScheme ||
           title == url.fileName();
}

} // namespace

WebEnginePageDisplay::WebEnginePageDisplay(const QString& homeAddress, const QString& searchAddress,
                                           QWidget* parent)
    : PageDisplay(parent), m_view(new QWebEngineView(this)), m_homeAddress(homeAddress),
      m_searchAddress(searchAddress)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        m_loading = true;
        m_requested = false;
    });
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        m_loading = false;
        m_requested = false;
        emit downloadComplete();
    });
    connect(m_view, &QWebEngineView::urlChanged, this, [this] { m_requested = false; });
}

QUrl WebEnginePageDisplay::addressToUrl(const QString& address)
{
    const QString trimmed = address.trimmed();
    const QUrl url = trimmed.isEmpty() ? QUrl() : QUrl::fromUserInput(trimmed);
    if (!url.isValid())
        throw VostralError(
            ErrorNumber::InvalidArgument,
            QStringLiteral("Cannot open the address \"%1\": it is not a valid address.").arg(address));
    return url;
}

void WebEnginePageDisplay::markRequested()
{
    m_requested = true;
    m_requestClock.start();
}

void WebEnginePageDisplay::Navigate(const QString& address)
{
    const QUrl url = addressToUrl(address);
    markRequested();
    m_view->load(url);
}

bool WebEnginePageDisplay::Busy() const
{
    return m_loading || (m_requested && m_requestClock.elapsed() < RequestWithoutAnswerMs);
}

QString WebEnginePageDisplay::LocationName() const
{
    const QUrl url = m_view->url();
    if (url.isEmpty())
        return QString();
    const QString title = m_view->title();
    if (!title.isEmpty() && !isTitleFromAddress(title, url))
        return title;
    if (url.isLocalFile())
        return QDir::toNativeSeparators(url.toLocalFile());
    return url.toDisplayString();
}

void WebEnginePageDisplay::GoBack()
{
    if (!m_view->history()->canGoBack())
        throw VostralError(NoHistoryEntry, QStringLiteral("There is no earlier page to go back to."));
    markRequested();
    m_view->back();
}

void WebEnginePageDisplay::GoForward()
{
    if (!m_view->history()->canGoForward())
        throw VostralError(NoHistoryEntry, QStringLiteral("There is no later page to go forward to."));
    markRequested();
    m_view->forward();
}

void WebEnginePageDisplay::GoHome()
{
    Navigate(m_homeAddress);
}

void WebEnginePageDisplay::GoSearch()
{
    Navigate(m_searchAddress);
}

void WebEnginePageDisplay::Refresh()
{
    markRequested();
    m_view->reload();
}

void WebEnginePageDisplay::Stop()
{
    m_view->stop();
    m_loading = false;
    m_requested = false;
}
