// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MountTable.h"

#include <QFile>

namespace MountTable {

QString decodeField(const QByteArray& field)
{
    QByteArray decoded;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The test i + 3 < size makes sure three characters follow the backslash; a shorter tail
        // is copied as written.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            // The digits are read in base 8: \040 gives 32, a blank, and the three digits are
            // skipped.
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                decoded.append(char(code));
                i += 3;
                continue;
            }
        }
        decoded.append(field.at(i));
    }
    // All escapes are replaced first, so a multi-byte name is decoded whole with the file-name
    // encoding.
    return QFile::decodeName(decoded);
}

} // namespace MountTable
