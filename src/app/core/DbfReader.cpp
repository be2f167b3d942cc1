// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/DbfReader.h"

#include "app/core/CodePage.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QFile>

namespace {

// The dBase III header is a fixed 32 bytes. The field descriptors follow at offset 32, one 32-byte
// block per field, until a 0x0D byte ends the list.
constexpr qsizetype HeaderSize = 32;
constexpr qsizetype DescriptorSize = 32;
constexpr char HeaderTerminator = 0x0D;
constexpr char DeletedMark = '*';

// Reads a little-endian value, so the bytes 0x10 0x27 0x00 0x00 give 10000. The caller must make
// sure at + 4 does not run past the data. parse calls it only after checking that the data holds
// at least 33 bytes.
quint32 readU32(const QByteArray& data, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint16 readU16(const QByteArray& data, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

struct Field
{
    QString name;
    qsizetype length;
};

} // namespace

// Matches names without regard to case and returns the first match, or -1 when no field has that
// name.
int DbfTable::fieldIndex(const QString& name) const
{
    for (qsizetype i = 0; i < fieldNames.size(); ++i)
        if (fieldNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

namespace DbfReader {

DbfTable parse(const QByteArray& data, const QString& fileNameForMessages)
{
    // Builds the error but does not throw it; each check below throws what it returns, so every
    // message names the file.
    auto malformed = [&](const QString& what) {
        return VostralError(ErrorNumber::LegacyFile,
                            QStringLiteral("The legacy item file %1 cannot be read: %2.")
                                .arg(QDir::toNativeSeparators(fileNameForMessages), what));
    };

    // Requiring 33 bytes (the header plus one terminator byte) also keeps the reads at offsets 4
    // to 11 and at 29 inside the data.
    if (data.size() < HeaderSize + 1)
        throw malformed(QStringLiteral("it is too short for a dBase III header (%1 bytes)").arg(data.size()));
    const auto version = static_cast<unsigned char>(data.at(0));
    // Only the low three bits are compared, so both 0x03 and 0x83 are accepted.
    if ((version & 0x07) != 0x03)
        throw malformed(QStringLiteral("it is not a dBase III table (version byte 0x%1)")
                            .arg(version, 2, 16, QLatin1Char('0')));

    const quint32 recordCount = readU32(data, 4);
    const qsizetype headerLength = readU16(data, 8);
    const qsizetype recordLength = readU16(data, 10);
    // This bound makes every descriptor read and every data.at(at) in the loop below stay inside
    // the data.
    if (headerLength < HeaderSize + 1 || headerLength > data.size())
        throw malformed(QStringLiteral("its header length %1 does not fit the file").arg(headerLength));

    DbfTable table;
    table.codePage = CodePage::fromLanguageDriver(static_cast<unsigned char>(data.at(29)));

    QList<Field> fields;
    qsizetype at = HeaderSize;
    qsizetype lengthSum = 1; // the deletion mark
    // In each descriptor the name takes 11 bytes at offset 0, padded with NULs, and the field
    // length is the unsigned byte at offset 16 (0 to 255).
    while (at < headerLength && data.at(at) != HeaderTerminator) {
        if (at + DescriptorSize > headerLength)
            throw malformed(QStringLiteral("its field descriptors run past the header"));
        QByteArray rawName = data.mid(at, 11);
        if (const qsizetype nul = rawName.indexOf('\0'); nul >= 0)
            rawName.truncate(nul);
        Field field{QString::fromLatin1(rawName).trimmed(), static_cast<unsigned char>(data.at(at + 16))};
        if (field.name.isEmpty())
            throw malformed(QStringLiteral("field %1 has no name").arg(fields.size() + 1));
        if (field.length == 0)
            throw malformed(QStringLiteral("the field %1 has length 0").arg(field.name));
        lengthSum += field.length;
        fields.append(field);
        at += DescriptorSize;
    }
    // The loop also stops when it reaches headerLength. In that case no 0x0D was found inside the
    // header.
    if (at >= headerLength)
        throw malformed(QStringLiteral("its header has no end mark"));
    if (fields.isEmpty())
        throw malformed(QStringLiteral("it has no fields"));
    // For example, fields of 10 and 20 bytes give lengthSum 31, counting the deletion byte, so the
    // record length in the header must be 31.
    if (lengthSum != recordLength)
        throw malformed(QStringLiteral("its record length %1 differs from the sum of its field lengths %2")
                            .arg(recordLength)
                            .arg(lengthSum));

    // The product is computed in 64 bits because up to 2^32-1 records of up to 65535 bytes could
    // overflow a narrower type. Once this check passes, every record slice read below lies inside
    // the data.
    const qint64 needed = qint64(headerLength) + qint64(recordCount) * qint64(recordLength);
    if (needed > data.size())
        throw malformed(
            QStringLiteral("it is truncated: the header announces %1 records (%2 bytes), the file "
                           "holds %3 bytes")
                .arg(recordCount)
                .arg(needed)
                .arg(data.size()));

    for (const Field& field : fields)
        table.fieldNames << field.name;

    // The first byte of each record is its deletion mark. The field values start after it, in
    // descriptor order.
    for (quint32 r = 0; r < recordCount; ++r) {
        qsizetype pos = headerLength + qsizetype(r) * recordLength;
        if (data.at(pos) == DeletedMark)
            continue;
        ++pos;
        QList<std::optional<QString>> values;
        values.reserve(fields.size());
        for (const Field& field : fields) {
            QByteArray raw = data.mid(pos, field.length);
            pos += field.length;
            // dBase pads with blanks; some writers pad with NUL bytes.
            while (!raw.isEmpty() && (raw.back() == ' ' || raw.back() == '\0'))
                raw.chop(1);
            // Only trailing padding is removed and leading blanks stay. A field left empty becomes
            // std::nullopt, not an empty string.
            if (raw.isEmpty())
                values.append(std::nullopt);
            else
                values.append(CodePage::decode(raw, table.codePage));
        }
        table.records.append(values);
    }
    return table;
}

// Reads the whole file into memory before parsing. A failed open or a failed read throws with Qt's
// error text.
DbfTable readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VostralError(ErrorNumber::LegacyFile,
                           QStringLiteral("The legacy item file %1 cannot be opened: %2.")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw VostralError(ErrorNumber::LegacyFile,
                           QStringLiteral("The legacy item file %1 cannot be read: %2.")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    return parse(data, path);
}

} // namespace DbfReader
