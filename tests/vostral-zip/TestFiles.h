// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace TestFiles {

/// Writes a file whole, making its folder first when it is missing. With `mtime` (seconds since the epoch)
/// the file gets that modification time; with `size` it is cut or stretched to that size (sparse: zeros
/// after the data). A failure fails the test that calls it.
inline void writeFile(const QString& path, const QByteArray& data, qint64 mtime = -1, qint64 size = -1)
{
    QVERIFY2(QDir().mkpath(QFileInfo(path).absolutePath()), qPrintable(path));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(data), data.size());
    if (size >= 0)
        QVERIFY(f.resize(size));
    f.close();
    if (mtime >= 0)
        QVERIFY(f.open(QIODevice::ReadWrite) &&
                f.setFileTime(QDateTime::fromSecsSinceEpoch(mtime), QFileDevice::FileModificationTime));
}

} // namespace TestFiles
