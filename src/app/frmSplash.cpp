// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmSplash.h"

#include "ui/Twips.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>

namespace {

// Sizes such as 21.75 or 8.25 points are fractional, hence setPointSizeF rather than a whole point
// size.
QFont arial(double points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Setting WindowText in the label's own palette colours only that label's text.
void setColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

// Built from the VOSTRAL_VERSION_* build macros: major 2, minor 1, patch 0 give "Version 2.1.0".
QString versionText()
{
    return QStringLiteral("Version %1.%2.%3")
        .arg(VOSTRAL_VERSION_MAJOR)
        .arg(VOSTRAL_VERSION_MINOR)
        .arg(VOSTRAL_VERSION_PATCH);
}

// A frameless splash-screen window; its fixed size and every child's geometry are given in twips
// and converted to pixels by Twips.
frmSplash::frmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(Twips::toPixelsX(7455), Twips::toPixelsY(4710));

    fraMainFrame = new QFrame(this);
    fraMainFrame->setObjectName(QStringLiteral("fraMainFrame"));
    fraMainFrame->setFrameShape(QFrame::Box);
    fraMainFrame->setGeometry(Twips::toPixels(0, 0, 7380, 4590));

    Image1 = new QLabel(fraMainFrame);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(Twips::toPixels(240, 960, 3015, 3015));
    // The icon is drawn at the label's pixel size, so the SVG is rendered sharp rather than
    // stretched from another size.
    Image1->setPixmap(QIcon(QStringLiteral(":/images/product.svg")).pixmap(Image1->size()));
    Image1->setScaledContents(true);

    // Each label is a child of the frame, with its object name and its twips geometry set here.
    auto label = [this](const char* name, double left, double top, double width, double height) {
        auto* l = new QLabel(fraMainFrame);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(Twips::toPixels(left, top, width, height));
        return l;
    };
    lblProductName = label("lblProductName", 3600, 960, 2955, 510);
    lblProductName->setFont(arial(21.75, true));
    lblProductName->setWordWrap(true);
    setColour(lblProductName, QColor(0, 0, 128));

    lblVersion = label("lblVersion", 3600, 3000, 1275, 285);
    lblVersion->setFont(arial(12, true));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    lblCompanyProduct = label("lblCompanyProduct", 480, 360, 3150, 435);
    lblCompanyProduct->setFont(arial(18, true));
    setColour(lblCompanyProduct, QColor(255, 0, 0));
    lblCompanyProduct->setText(QStringLiteral("Backups made simple"));

    lblCompany = label("lblCompany", 3600, 3840, 2415, 255);
    lblCompany->setFont(arial(8.25, false));
    lblCompany->setText(QStringLiteral("The Vostral developers"));

    // Runs only after every label exists, since it writes into lblVersion and lblProductName.
    Form_Load();

    // Labels size themselves to their text.
    for (QLabel* l : {lblProductName, lblVersion, lblCompanyProduct, lblCompany})
        l->adjustSize();
    // adjustSize changed the version label's width, so it is moved back to keep its right edge at
    // 3600 + 1275 = 4875 twips; a label 80 pixels wide starts 80 pixels left of that edge.
    lblVersion->move(Twips::toPixelsX(3600 + 1275) - lblVersion->width(), lblVersion->y());

    // Centred on the primary screen's available area; with no primary screen the window stays
    // where it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Fills the texts that depend on the running application: the version from the build, the product
// name from QCoreApplication.
void frmSplash::Form_Load()
{
    lblVersion->setText(versionText());
    lblProductName->setText(QCoreApplication::applicationName());
}
