// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MountTable.h"
#include "platform/Platform.h"
#include "platform/VolumeIdentity.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

/// One line of /proc/self/mountinfo: where a file system is mounted and what it is mounted from.
struct Mount
{
    QString point;
    QString source;
};

/// The mounts in the order they were made, so that a later mount on the same point hides an earlier one.
QList<Mount> readMounts()
{
    QList<Mount> mounts;
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return mounts;
    // Read whole: a file of /proc has no size, so a reader that asks for its end stops at once.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        mounts.append({QDir::cleanPath(MountTable::decodeField(fields.at(4))),
                       MountTable::decodeField(fields.at(dash + 2))});
    }
    return mounts;
}

bool isWithin(const QString& folder, const QString& point)
{
    return folder == point || point == QLatin1String("/") || folder.startsWith(point + QLatin1Char('/'));
}

/// The mount that holds a folder: the last one made on the longest mount point above it.
std::optional<Mount> mountHolding(const QList<Mount>& mounts, const QString& folder)
{
    std::optional<Mount> best;
    for (const Mount& mount : mounts)
        if (isWithin(folder, mount.point) && (!best || mount.point.size() >= best->point.size()))
            best = mount;
    return best;
}

/// A value of "blkid -o export": one KEY=value line each, with a backslash before a blank or another
/// character the shell would read otherwise.
QString exportValue(const QString& text, const QString& key)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        QString value;
        for (qsizetype i = key.size() + 1; i < line.size(); ++i) {
            if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size())
                ++i;
            value += line.at(i);
        }
        return value;
    }
    return {};
}

/// A value of "lsblk -P": KEY="value" pairs on one line, a quote or a byte it cannot print as \xNN.
QString pairValue(const QString& text, const QString& key)
{
    const QString line = text.section(QLatin1Char('\n'), 0, 0);
    const QString opening = key + QStringLiteral("=\"");
    qsizetype at = 0;
    while ((at = line.indexOf(opening, at)) > 0 && line.at(at - 1) != QLatin1Char(' '))
        ++at;
    if (at < 0)
        return {};
    QByteArray value;
    const QByteArray bytes = line.mid(at + opening.size()).toUtf8();
    for (qsizetype i = 0; i < bytes.size() && bytes.at(i) != '"'; ++i) {
        bool ok = false;
        if (bytes.at(i) == '\\' && i + 3 < bytes.size() && bytes.at(i + 1) == 'x') {
            const int code = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                value.append(char(code));
                i += 3;
                continue;
            }
        }
        value.append(bytes.at(i));
    }
    return QString::fromUtf8(value);
}

/// The output of a system tool that describes a device, started with an argument list; empty when the tool
/// is missing or fails.
QString toolOutput(const QString& tool, const QStringList& arguments)
{
    QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        program =
            QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The name in a /dev/disk folder (by-uuid, by-label) whose link leads to the device; udev keeps them.
QString diskLinkName(const QString& folder, const QString& device)
{
    QDirIterator links(folder, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (links.hasNext()) {
        const QFileInfo link(links.next());
        if (link.canonicalFilePath() == device)
            return link.fileName();
    }
    return {};
}

/// A label as udev writes it into a link name: a blank and other bytes as \xNN.
QString decodeLinkName(const QString& name)
{
    QByteArray bytes = name.toUtf8(), decoded;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bool ok = false;
        if (bytes.at(i) == '\\' && i + 3 < bytes.size() && bytes.at(i + 1) == 'x') {
            const int code = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                decoded.append(char(code));
                i += 3;
                continue;
            }
        }
        decoded.append(bytes.at(i));
    }
    return QString::fromUtf8(decoded);
}

/// Fills in the identity of the file system a mount is made from: udev's links where udev keeps them,
/// blkid (which reads the file system itself or its cache), then lsblk.
void identify(Volume& volume, const QString& source)
{
    if (!source.startsWith(QLatin1String("/dev/")))
        return;
    const QString device = QFileInfo(source).canonicalFilePath();
    if (device.isEmpty())
        return;
    volume.uuid = diskLinkName(QStringLiteral("/dev/disk/by-uuid"), device);
    if (!volume.uuid.isEmpty()) {
        volume.label = decodeLinkName(diskLinkName(QStringLiteral("/dev/disk/by-label"), device));
        return;
    }
    const QString blkid =
        toolOutput(QStringLiteral("blkid"), {QStringLiteral("-o"), QStringLiteral("export"), device});
    volume.uuid = exportValue(blkid, QStringLiteral("UUID"));
    if (!volume.uuid.isEmpty()) {
        volume.label = exportValue(blkid, QStringLiteral("LABEL"));
        return;
    }
    const QString lsblk =
        toolOutput(QStringLiteral("lsblk"), {QStringLiteral("-n"), QStringLiteral("-P"), QStringLiteral("-o"),
                                             QStringLiteral("UUID,LABEL"), device});
    volume.uuid = pairValue(lsblk, QStringLiteral("UUID"));
    volume.label = volume.uuid.isEmpty() ? QString() : pairValue(lsblk, QStringLiteral("LABEL"));
}

class SystemVolumeIdentity : public VolumeIdentity
{
public:
    std::optional<Volume> volumeOf(const QString& folder) const override
    {
        const QString path = Platform::resolvedPath(folder);
        const QList<Mount> mounts = readMounts();
        const std::optional<Mount> mount = mountHolding(mounts, path);
        const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
        const std::optional<Mount> homeMount = mountHolding(mounts, home.isEmpty() ? QDir::homePath() : home);
        if (!mount || mount->point == QLatin1String("/") || (homeMount && homeMount->point == mount->point))
            return std::nullopt;
        Volume volume{mount->point, {}, {}};
        identify(volume, mount->source);
        if (volume.uuid.isEmpty())
            return std::nullopt;
        return volume;
    }

    std::optional<Volume> mountedAt(const QString& mountPoint) const override
    {
        const QString point = QDir::cleanPath(mountPoint);
        std::optional<Mount> found;
        for (const Mount& mount : readMounts())
            if (mount.point == point)
                found = mount;
        if (!found)
            return std::nullopt;
        Volume volume{point, {}, {}};
        identify(volume, found->source);
        return volume;
    }
};

} // namespace

std::shared_ptr<const VolumeIdentity> VolumeIdentity::system()
{
    static const auto source = std::make_shared<const SystemVolumeIdentity>();
    return source;
}
