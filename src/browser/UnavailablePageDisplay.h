// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/PageDisplay.h"

class QLabel;

/// The page display where the web engine cannot work: it shows what to install instead of pages, and the
/// window around it goes on working without loading anything.
class UnavailablePageDisplay : public PageDisplay
{
    Q_OBJECT

public:
    explicit UnavailablePageDisplay(const QString& reason, QWidget* parent = nullptr);

    /// The text shown in place of the pages.
    QString reason() const;

    void Navigate(const QString& address) override;
    bool Busy() const override;
    QString LocationName() const override;
    void GoBack() override;
    void GoForward() override;
    void GoHome() override;
    void GoSearch() override;
    void Refresh() override;
    void Stop() override;

private:
    QLabel* m_label;
};
