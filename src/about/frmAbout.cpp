#include "about/frmAbout.h"

#include "platform/FileSearch.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/VostralError.h"
#include "ui/DialogFont.h"
#include "ui/ErrorReport.h"
#include "ui/LineShape.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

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
constexpr quint32 BufferSize = 1024;

template <typename W>
W* place(W* widget, const char* name, double left, double top, double width, double height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(Twips::toPixels(left, top, width, height));
    return widget;
}

QPixmap logo(const QSize& size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/about/logo.svg"));
    if (renderer.isValid()) {
        QPainter painter(&picture);
        renderer.render(&painter);
    }
    return picture;
}

/// The version numbers of the application object; the build's own where the application sets none.
QString versionText()
{
    QVersionNumber version = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    if (version.isNull())
        version = QVersionNumber(VOSTRAL_VERSION_MAJOR, VOSTRAL_VERSION_MINOR, VOSTRAL_VERSION_PATCH);
    return QStringLiteral("Version %1.%2.%3")
        .arg(version.majorVersion())
        .arg(version.minorVersion())
        .arg(version.microVersion());
}

} // namespace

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
    setFixedSize(Twips::toPixelsX(5625), Twips::toPixelsY(3585));
    // The controls' sizes are measured for this font; a larger system font would not fit them.
    setFont(dialogFont(8));

    Image1 = place(new QLabel(this), "Image1", 120, 120, 2175, 2055);
    Image1->setScaledContents(true);
    Image1->setPixmap(logo(Image1->size()));

    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);

    lblTitle = place(new QLabel(this), "lblTitle", 2850, 240, 2085, 480);
    lblTitle->setFont(dialogFont(12, true));
    lblTitle->setPalette(black);

    lblVersion = place(new QLabel(this), "lblVersion", 2730, 780, 2205, 225);

    lblDescription =
        place(new QLabel(QStringLiteral("This program allows the easy Backing up of your essential "
                                        "data onto Floppy or other disk drive (such as ZIP or "
                                        "Network drives)"),
                         this),
              "lblDescription", 2730, 1125, 2205, 1170);
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setPalette(black);

    // An etched rule: a grey line with a white one just below it.
    Line1_1 = new LineShape(this, 225, 2430, 5450, 2430, QColor(128, 128, 128), 1);
    Line1_1->setObjectName(QStringLiteral("Line1(1)"));
    Line1_0 = new LineShape(this, 240, 2445, 5450, 2445, Qt::white, 2);
    Line1_0->setObjectName(QStringLiteral("Line1(0)"));

    cmdOK = place(new QPushButton(QStringLiteral("&OK"), this), "cmdOK", 4245, 2625, 1260, 345);
    cmdSysInfo =
        place(new QPushButton(QStringLiteral("&System Info..."), this), "cmdSysInfo", 4260, 3075, 1245, 345);
    // OK is the default button; Escape and the close box reject the dialog, which closes it as OK does.
    cmdOK->setDefault(true);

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
    ErrorReport::runHandlerWithTrap(
        this,
        [this] {
            QString path;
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
    if (registry.openKey(keyRoot, keyName.toLocal8Bit(), 0, KeyAllAccess, &key) != Registry::Success) {
        keyVal.clear();
        return false;
    }
    // The key is closed on every way out, the raised error included.
    struct Closer
    {
        Registry& registry;
        Registry::Key key;
        ~Closer() { registry.closeKey(key); }
    } closer{registry, key};

    std::array<char, BufferSize> buffer{};
    quint32 size = BufferSize;
    quint32 type = 0;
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
