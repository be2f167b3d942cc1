// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

/// File names as the system gives them (bytes, normally UTF-8) held in a QString without loss: a byte that
/// is not part of valid UTF-8 becomes the lone surrogate U+DC80 to U+DCFF, and goes back to that byte on
/// the way out. So a folder whose name is not valid UTF-8 still reaches the file system as it was named.
class NativePath
{
public:
    static QString decode(const QByteArray& bytes);
    static QString decode(const std::string& bytes) { return decode(QByteArray::fromStdString(bytes)); }
    static std::string encode(const QString& text);
};
