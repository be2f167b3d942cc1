// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Checks that a window's controls show their whole text at the desktop's font, whatever its size.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace LayoutCheck {

inline QString describe(const QWidget* w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

inline bool isControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

/// What is wrong with the controls that the window shows: a control smaller than its text needs, one that
/// reaches out of its parent, or two that overlap. Empty when every text can be read whole.
inline QStringList problems(QWidget* window)
{
    QStringList found;
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !isControl(w) || w->isWindow())
            continue;
        // Controls inside compound widgets (the line edit of a combo box) belong to them.
        if (w->parentWidget() != window && isControl(w->parentWidget()))
            continue;
        controls << w;
        const QSize need = w->minimumSizeHint();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const bool cut = label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                               : label->width() < label->sizeHint().width() ||
                                                     label->height() < label->sizeHint().height();
            if (cut && !label->text().isEmpty())
                found << describe(w) + QStringLiteral(" cuts its text \"%1\"").arg(label->text());
        } else if (w->width() < need.width() || w->height() < need.height()) {
            found << describe(w) + QStringLiteral(" is %1x%2, needs %3x%4")
                                       .arg(w->width())
                                       .arg(w->height())
                                       .arg(need.width())
                                       .arg(need.height());
        }
        if (!w->parentWidget()->rect().contains(w->geometry()))
            found << describe(w) + QStringLiteral(" reaches out of its parent");
    }
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls.at(i);
            QWidget* b = controls.at(j);
            if (a->parentWidget() != b->parentWidget())
                continue;
            if (a->geometry().intersects(b->geometry()))
                found << describe(a) + QStringLiteral(" overlaps ") + describe(b);
        }
    return found;
}

/// The rows of a layout test: the desktop's own font (0) and two larger point sizes, in a column "points".
inline void addFontSizes()
{
    QTest::addColumn<double>("points");
    QTest::newRow("desktop font") << 0.0;
    QTest::newRow("15 point") << 15.0;
    QTest::newRow("24 point") << 24.0;
}

/// The size a window of type W takes at the desktop's font, before a test changes the font.
template <typename W> QSize sizeAtDesktopFont()
{
    W window;
    window.show();
    return window.size();
}

/// Sets the application's font to the desktop's family at a point size while it lives.
class FontSize
{
public:
    explicit FontSize(double points) : m_old(QApplication::font()), m_points(points)
    {
        if (points <= 0)
            return;
        QFont font = m_old;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~FontSize() { QApplication::setFont(m_old); }
    FontSize(const FontSize&) = delete;
    FontSize& operator=(const FontSize&) = delete;

    /// The point size asked for (0: the desktop's), and the desktop font's own.
    double points() const { return m_points; }
    double desktopPoints() const { return QFontInfo(m_old).pointSizeF(); }

private:
    QFont m_old;
    double m_points;
};

/// The problems of a window shown while `font` is set, and one more when that font is clearly larger than
/// the desktop's but the window has not grown both ways beyond `desktopSize`, its size at the desktop's font.
inline QStringList problemsAtFontSize(QWidget* window, const FontSize& font, QSize desktopSize)
{
    QStringList found = problems(window);
    if (font.points() > font.desktopPoints() + 3 &&
        !(window->width() > desktopSize.width() && window->height() > desktopSize.height()))
        found << describe(window) +
                     QStringLiteral(" is %1x%2 at %3 points, no larger than %4x%5 at the desktop's %6 points")
                         .arg(window->width())
                         .arg(window->height())
                         .arg(font.points())
                         .arg(desktopSize.width())
                         .arg(desktopSize.height())
                         .arg(font.desktopPoints());
    return found;
}

} // namespace LayoutCheck
