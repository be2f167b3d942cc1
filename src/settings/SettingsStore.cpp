// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include "platform/VostralError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>

#include <memory>

namespace {

std::unique_ptr<QSettings> openStore()
{
    // The application name is the title, read at every call.
    const QString title = QCoreApplication::applicationName();
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, title, title);
}

QString describeFailure(const QSettings& store)
{
    const QString path = QDir::toNativeSeparators(store.fileName());
    const QFileInfo info(store.fileName());
    QString reason;
    if (!QFileInfo(info.absolutePath()).exists())
        reason = QStringLiteral("its folder cannot be created");
    else if (info.exists() && !info.isWritable())
        reason = QStringLiteral("the file is read-only");
    else if (!QFileInfo(info.absolutePath()).isWritable())
        reason = QStringLiteral("its folder is read-only");
    else if (QStorageInfo(info.absolutePath()).bytesAvailable() == 0)
        reason = QStringLiteral("the disk is full");
    else
        reason = QStringLiteral("the file could not be written");
    return QStringLiteral("The setting could not be saved to %1: %2.").arg(path, reason);
}

QString readFrom(const QString& section, const QString& key, const QVariant& defaultValue)
{
    auto store = openStore();
    store->beginGroup(section);
    const QVariant value = store->value(key, defaultValue);
    // A value written by hand with a comma and without quotes ("KeepHistory=7,30,26,24") is read by the
    // INI format as a list, whose text would be empty: it is read as the text it was, but for blanks after
    // its commas, which the format drops.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void writeTo(const QString& section, const QString& key, const QString& value)
{
    auto store = openStore();
    // A file that cannot be read as settings would be written anew without the lines it could not read:
    // it is left as it is, and the user learns what is wrong with it. Sections are read when first used,
    // so all of them are read here.
    (void)store->allKeys();
    if (store->status() == QSettings::FormatError)
        throw VostralError(
            ErrorNumber::SettingsWrite,
            QStringLiteral("The setting could not be saved to %1: the file cannot be read, as it "
                           "is not in the settings format (INI). It was left as it is; repair "
                           "or remove it, and Vostral starts again from its default settings.")
                .arg(QDir::toNativeSeparators(store->fileName())));
    store->beginGroup(section);
    store->setValue(key, value);
    store->endGroup();
    store->sync();
    if (store->status() != QSettings::NoError)
        throw VostralError(ErrorNumber::SettingsWrite, describeFailure(*store));
}

} // namespace

namespace SettingsStore {

QString GetConfig(const QString& key)
{
    return readFrom(QStringLiteral("Configuration"), key, Sentinel);
}

void SaveConfig(const QString& key, const QString& value)
{
    writeTo(QStringLiteral("Configuration"), key, value);
}

QString ReadSetting(const QString& section, const QString& key, const QVariant& defaultValue)
{
    return readFrom(section, key, defaultValue);
}

void WriteSetting(const QString& section, const QString& key, const QString& value)
{
    writeTo(section, key, value);
}

QString storeFilePath()
{
    return openStore()->fileName();
}

} // namespace SettingsStore
