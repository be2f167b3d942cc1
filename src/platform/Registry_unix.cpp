// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstring>
#include <optional>

namespace {

const QString SysInfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString SysInfoValue = QStringLiteral("PATH");

/// The desktop's system-information program, when one is installed: the first found on the search path.
std::optional<QString> systemInformationProgram()
{
    static const QStringList candidates = {QStringLiteral("hardinfo2"),
                                           QStringLiteral("hardinfo"),
                                           QStringLiteral("kinfocenter"),
                                           QStringLiteral("lshw-gtk"),
                                           QStringLiteral("gnome-system-monitor"),
                                           QStringLiteral("mate-system-monitor")};
    for (const QString& name : candidates) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return QDir::toNativeSeparators(found);
    }
    return std::nullopt;
}

/// A read-only registry that holds one key: the one that names the System Information program, present
/// while such a program is installed. Key paths and value names compare without regard to letter case,
/// as the registry's do. Every call looks afresh; nothing is cached.
class SubstituteRegistry : public Registry
{
public:
    long openKey(Key root, const QByteArray& subKey, quint32 /*options*/, quint32 /*access*/,
                 Key* result) override
    {
        // Write rights in the mask are granted: no call here can write anyway.
        const QString path = QString::fromLocal8Bit(subKey);
        if (root != LocalMachine || path.compare(SysInfoKey, Qt::CaseInsensitive) != 0 ||
            !systemInformationProgram())
            return FileNotFound;
        const Key key = m_nextKey++;
        m_open.insert(key, path);
        *result = key;
        return Success;
    }

    long queryValue(Key key, const QByteArray& valueName, quint32* type, char* data, quint32* size) override
    {
        if (!m_open.contains(key))
            return InvalidHandle;
        if (QString::fromLocal8Bit(valueName).compare(SysInfoValue, Qt::CaseInsensitive) != 0)
            return FileNotFound;
        const std::optional<QString> program = systemInformationProgram();
        if (!program)
            return FileNotFound;
        // A string value with its terminating NUL, as the registry stores one.
        const QByteArray bytes = program->toLocal8Bit() + '\0';
        const auto needed = static_cast<quint32>(bytes.size());
        *type = String;
        if (data == nullptr) {
            *size = needed;
            return Success;
        }
        if (needed > *size) {
            *size = needed;
            return MoreData;
        }
        std::memcpy(data, bytes.constData(), needed);
        *size = needed;
        return Success;
    }

    long closeKey(Key key) override { return m_open.remove(key) ? Success : InvalidHandle; }

private:
    QHash<Key, QString> m_open;
    Key m_nextKey = 0x1000;
};

} // namespace

std::shared_ptr<Registry> Registry::system()
{
    static const auto registry = std::make_shared<SubstituteRegistry>();
    return registry;
}
