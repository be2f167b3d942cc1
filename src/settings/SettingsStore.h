// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

/// Per-user settings under the application title. Nothing is cached: every call opens the store afresh,
/// and every write is on disk before the call returns (or raises a VostralError saying why not).
namespace SettingsStore {

/// The text that stands for an absent key of the "Configuration" section.
inline const QString Sentinel = QStringLiteral("#Error#");

/// A key of "Configuration", or "#Error#" when it is absent.
QString GetConfig(const QString& key);
void SaveConfig(const QString& key, const QString& value);

/// A key of any section, or the default as text when it is absent.
QString ReadSetting(const QString& section, const QString& key, const QVariant& defaultValue);
void WriteSetting(const QString& section, const QString& key, const QString& value);

/// The file that holds the settings of the current application title.
QString storeFilePath();

} // namespace SettingsStore
