// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// The records of a dBase III table. A field that holds only blanks is std::nullopt (no value).
struct DbfTable
{
    QStringList fieldNames;
    int codePage = 437;
    /// Active records in file order; records marked deleted are left out.
    QList<QList<std::optional<QString>>> records;

    int fieldIndex(const QString& name) const;
};

/// A small reader of dBase III table files. Malformed or truncated input is reported as a VostralError
/// naming the file and what is wrong; nothing is read past the data.
namespace DbfReader {

DbfTable readFile(const QString& path);
DbfTable parse(const QByteArray& data, const QString& fileNameForMessages);

} // namespace DbfReader
