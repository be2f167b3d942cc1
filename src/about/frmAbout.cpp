// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/frmAbout.h"

#include "platform/FileSearch.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/VostralError.h"
#include "ui/ErrorReport.h"
#include "ui/FontStyle.h"
#include "ui/LineShape.h"
#include "ui/MessageBox.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVersionNumber>

#include <array>

namespace {

/// The access mask of the key open: query and set value, create and enumerate sub-keys, notify, create
/// link and read control.
constexpr quint32 KeyAllAccess = 0x2003F;
// The capacity in bytes of the buffer a registry value is read into.
constexpr quint32 BufferSize = 1024;

// Sets the widget's object name and returns the same pointer, so a widget can be built, named and
// assigned in one expression.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The pixmap is made in device pixels and then marked with the ratio, so it stays sharp. For
// example, a 180×170 label at ratio 2 gets a 360×340 pixmap that is drawn into a 180×170 logical
// rectangle. If the SVG is invalid, the pixmap stays transparent.
QPixmap logo(const QSize& size, qreal pixelRatio)
{
    QPixmap picture(size * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/about/logo.svg"));
    if (renderer.isValid()) {
        QPainter painter(&picture);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return picture;
}

/// The version numbers of the application object; the build's own where the application sets none.
QString versionText()
{
    // An empty or unparsable application version gives a null number, which selects the build's
    // numbers instead.
    QVersionNumber version = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    if (version.isNull())
        version = QVersionNumber(VOSTRAL_VERSION_MAJOR, VOSTRAL_VERSION_MINOR, VOSTRAL_VERSION_PATCH);
    // Missing parts read as 0, so "1.2" gives "Version 1.2.0".
    return QStringLiteral("Version %1.%2.%3")
        .arg(version.majorVersion())
        .arg(version.minorVersion())
        .arg(version.microVersion());
}

} // namespace

// The registry is set before the controls are built, and Form_Load runs after buildControls
// because it writes into labels created there.
frmAbout::frmAbout(QWidget* parent) : QDialog(parent), m_registry(Registry::system())
{
    buildControls();
    Form_Load();
}

void frmAbout::buildControls()
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Tesk"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    // The logo is as tall as about nine lines of the desktop's font.
    const int side = fontMetrics().height() * 9;
    Image1 = named(new QLabel(this), "Image1");
    // The height is the width times 2055/2175. The multiplication comes first to keep integer
    // precision: a side of 180 gives 369900 / 2175 = 170.
    Image1->setFixedSize(side, side * 2055 / 2175);
    Image1->setPixmap(logo(Image1->size(), devicePixelRatioF()));
    Image1->setAccessibleName(QStringLiteral("Vostral logo"));

    lblTitle = named(new QLabel(this), "lblTitle");
    setTitleFont(lblTitle, 12.0 / 8.25, true);

    lblVersion = named(new QLabel(this), "lblVersion");

    lblDescription =
        named(new QLabel(QStringLiteral("This program allows the easy Backing up of your essential "
                                        "data onto Floppy or other disk drive (such as ZIP or "
                                        "Network drives)"),
                         this),
              "lblDescription");
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The wrapped description keeps a width of at least 28 average characters, so it cannot shrink
    // to a thin column.
    lblDescription->setMinimumWidth(fontMetrics().averageCharWidth() * 28);

    lblLicence =
        named(new QLabel(QStringLiteral("Vostral is free software: you may share and change it under "
                                        "the GNU General Public License, version 3 or any later "
                                        "version. It comes with no warranty."),
                         this),
              "lblLicence");
    lblLicence->setWordWrap(true);
    lblLicence->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblLicence->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // An etched rule: a shadow line with a light one just below it, in the colours of the scheme.
    Line1_1 = named(new LineShape(QPalette::Dark, 1, this), "Line1(1)");
    // The dark line is added to the layout first, so it sits above this light one with no spacing
    // between them.
    Line1_0 = named(new LineShape(QPalette::Light, 2, this), "Line1(0)");

    cmdOK = named(new QPushButton(QStringLiteral("&OK"), this), "cmdOK");
    cmdSysInfo = named(new QPushButton(QStringLiteral("&System Info..."), this), "cmdSysInfo");
    cmdSysInfo->setAccessibleDescription(QStringLiteral("Starts the system information program."));
    // OK is the default button; Escape and the close box reject the dialog, which closes it as OK does.
    cmdOK->setDefault(true);
    // The two buttons are as wide as each other.
    cmdOK->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    cmdSysInfo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    // A stretch factor of 1 gives the description any extra height the text column gets.
    texts->addWidget(lblDescription, 1);
    texts->addWidget(lblLicence);
    auto* upper = new QHBoxLayout;
    upper->addWidget(Image1, 0, Qt::AlignTop);
    upper->addLayout(texts, 1);

    auto* rule = new QVBoxLayout;
    rule->setSpacing(0);
    rule->addWidget(Line1_1);
    rule->addWidget(Line1_0);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    auto* lower = new QHBoxLayout;
    // The stretch pushes the button column to the right edge.
    lower->addStretch(1);
    lower->addLayout(buttons);

    auto* top = new QVBoxLayout(this);
    top->addLayout(upper, 1);
    top->addLayout(rule);
    top->addLayout(lower);
    // A fixed frame that still grows with the desktop's font.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

void frmAbout::Form_Load()
{
    ErrorReport::runHandler(this, [this] {
        lblVersion->setText(versionText());
        lblTitle->setText(QCoreApplication::applicationName());
    });
}

void frmAbout::cmdOK_Click()
{
    ErrorReport::runHandler(this, [this] { accept(); });
}

void frmAbout::cmdSysInfo_Click()
{
    ErrorReport::runHandler(this, [this] { StartSysInfo(); });
}

void frmAbout::setRegistry(std::shared_ptr<Registry> registry)
{
    m_registry = std::move(registry);
}

void frmAbout::StartSysInfo()
{
    // The second lambda answers a VostralError from the first with one fixed message instead of
    // the error's own text.
    ErrorReport::runHandlerWithTrap(
        this,
        [this] {
            QString path;
            // The PATH value from the first key is started as it stands. The fallback key names a
            // folder, to which MSINFO32.EXE is joined, and that file must exist.
            if (!GetKeyValue(Registry::LocalMachine,
                             QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                             QStringLiteral("PATH"), path)) {
                if (!GetKeyValue(Registry::LocalMachine,
                                 QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                                 QStringLiteral("MSINFO"), path))
                    throw VostralError(ErrorNumber::FileNotFound,
                                       QStringLiteral("The registry names no System Information program."));
                const QString program = Platform::join(path, QStringLiteral("MSINFO32.EXE"));
                if (!FileSearch::findNormalFile(program))
                    throw VostralError(ErrorNumber::FileNotFound,
                                       QStringLiteral("%1 was not found.").arg(program));
                path = program;
            }
            // The program starts detached with no arguments, so the dialog does not wait for it.
            Process::startDetached(path, {});
        },
        [this](const VostralError&) {
            MessageBox::show(this, QStringLiteral("System Information Is Unavailable At This Time"));
        });
}

bool frmAbout::GetKeyValue(Registry::Key keyRoot, const QString& keyName, const QString& subKeyRef,
                           QString& keyVal)
{
    Registry& registry = *m_registry;
    Registry::Key key = 0;
    // If the open fails there is no key to close, which is why the closer is built only after this
    // check.
    if (registry.openKey(keyRoot, keyName.toLocal8Bit(), 0, KeyAllAccess, &key) != Registry::Success) {
        keyVal.clear();
        return false;
    }
    // The key is closed on every way out, the raised error included.
    struct Closer
    {
        Registry& registry;
        Registry::Key key;
        // The destructor runs on every return and during unwinding from the throws below.
        ~Closer() { registry.closeKey(key); }
    } closer{registry, key};

    std::array<char, BufferSize> buffer{};
    // The size goes in as the buffer's capacity and comes back as the number of bytes in the
    // value.
    quint32 size = BufferSize;
    quint32 type = 0;
    // A reported size larger than the buffer is treated like a failed read.
    if (registry.queryValue(key, subKeyRef.toLocal8Bit(), &type, buffer.data(), &size) != Registry::Success ||
        size > BufferSize) {
        keyVal.clear();
        return false;
    }
    if (size == 0)
        throw VostralError(
            ErrorNumber::InvalidArgument,
            QStringLiteral("The registry value %1 of %2 holds no data.").arg(subKeyRef, keyName));

    // A final NUL ends the text; data without one is taken whole.
    const QByteArray data(buffer.data(), buffer[size - 1] == '\0' ? size - 1 : size);
    // A value of another type leaves keyVal as it was passed in, yet still returns true.
    switch (type) {
    case Registry::String:
        keyVal = QString::fromLocal8Bit(data);
        break;
    case Registry::DWord: {
        // Least significant byte first; a high zero byte is already gone with the final NUL.
        if (data.size() > 4)
            throw VostralError(
                ErrorNumber::Overflow,
                QStringLiteral("The registry value %1 of %2 holds %3 bytes, more than a 32-bit "
                               "number.")
                    .arg(subKeyRef, keyName)
                    .arg(data.size()));
        // The bytes are folded from the last one to the first. The bytes 10 27 give 0x27, then
        // 0x2710 = 10000. The value 256, stored as 00 01 00 00, loses its final zero, and 00 01 00
        // still gives 0x100 = 256.
        quint32 number = 0;
        for (auto byte = data.crbegin(); byte != data.crend(); ++byte)
            number = (number << 8) | static_cast<quint8>(*byte);
        keyVal = QString::number(number);
        break;
    }
    default:
        break;
    }
    return true;
}
