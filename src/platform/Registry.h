// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

/// Read access to the system registry in the shape of the Windows calls RegOpenKeyExA, RegQueryValueExA
/// and RegCloseKey: result codes, value types and raw bytes. Key paths and value names cross as texts in
/// the system's ANSI code page. Tests hand a scripted registry to whoever reads.
class Registry
{
public:
    /// A key handle: a root key or one that openKey returned.
    using Key = quintptr;

    /// The root key of the machine's settings.
    static constexpr Key LocalMachine = 0x80000002u;

    /// Result codes, as the system reports them.
    enum Result : long
    {
        Success = 0,
        FileNotFound = 2,
        AccessDenied = 5,
        InvalidHandle = 6,
        MoreData = 234
    };

    /// Value types.
    enum ValueType : quint32
    {
        String = 1,
        ExpandString = 2,
        Binary = 3,
        DWord = 4,
        MultiString = 7
    };

    /// Access rights of openKey.
    enum Access : quint32
    {
        QueryValue = 0x0001,
        SetValue = 0x0002,
        CreateSubKey = 0x0004,
        EnumerateSubKeys = 0x0008,
        Notify = 0x0010,
        CreateLink = 0x0020,
        ReadControl = 0x20000,
        Read = 0x20019
    };

    virtual ~Registry() = default;

    /// Opens the key at subKey below root with the given access mask; on Success *result is the open key.
    virtual long openKey(Key root, const QByteArray& subKey, quint32 options, quint32 access,
                         Key* result) = 0;

    /// Reads a value of an open key. On entry *size is the room in data; on Success *type is the value's
    /// type and *size the number of bytes written. Data that does not fit gives MoreData with the size
    /// needed in *size, and nothing written.
    virtual long queryValue(Key key, const QByteArray& valueName, quint32* type, char* data,
                            quint32* size) = 0;

    /// Closes a key that openKey returned.
    virtual long closeKey(Key key) = 0;

    /// The system's registry; outside Windows a read-only substitute that answers what the program reads.
    static std::shared_ptr<Registry> system();
};
