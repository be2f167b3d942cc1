// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/UnavailablePageDisplay.h"

#include "platform/VostralError.h"

#include <QLabel>
#include <QVBoxLayout>

// The label is a child of this widget, so it is deleted with it.
UnavailablePageDisplay::UnavailablePageDisplay(const QString& reason, QWidget* parent)
    : PageDisplay(parent), m_label(new QLabel(reason, this))
{
    m_label->setObjectName(QStringLiteral("lblUnavailable"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    // The reason can be selected and copied but not edited.
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setContentsMargins(12, 12, 12, 12);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
}

QString UnavailablePageDisplay::reason() const
{
    return m_label->text();
}

// Nothing is raised here either, whatever the address.
void UnavailablePageDisplay::Navigate(const QString&)
{
    // Nothing loads; the text on display already says why.
}

bool UnavailablePageDisplay::Busy() const
{
    // Because this is always false, the window's busy timer stops at its first tick.
    return false;
}

QString UnavailablePageDisplay::LocationName() const
{
    // The window's title is set from this, so it stays empty.
    return QString();
}

void UnavailablePageDisplay::GoBack()
{
    // This display never has a history, so GoBack and GoForward always raise NoHistoryEntry.
    throw VostralError(NoHistoryEntry, QStringLiteral("There is no earlier page to go back to."));
}

void UnavailablePageDisplay::GoForward()
{
    throw VostralError(NoHistoryEntry, QStringLiteral("There is no later page to go forward to."));
}

// GoHome, GoSearch, Refresh and Stop do nothing and raise nothing.
void UnavailablePageDisplay::GoHome()
{}

void UnavailablePageDisplay::GoSearch()
{}

void UnavailablePageDisplay::Refresh()
{}

void UnavailablePageDisplay::Stop()
{}
