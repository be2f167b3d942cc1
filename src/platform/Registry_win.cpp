// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include <windows.h>

namespace {

// Example: LocalMachine 0x80000002 becomes LONG -2147483646, which is 0xFFFFFFFF80000002 on a
// 64-bit build, the value windows.h gives HKEY_LOCAL_MACHINE.
HKEY toHandle(Registry::Key key)
{
    // Root keys are 32-bit values that the system sign-extends into handles.
    if (key >= 0x80000000u && key <= 0x80000006u)
        return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(static_cast<quint32>(key))));
    // Any other key is a handle that openKey returned, passed back as it was.
    return reinterpret_cast<HKEY>(key);
}

/// The registry itself, through its ANSI calls.
class WindowsRegistry : public Registry
{
public:
    long openKey(Key root, const QByteArray& subKey, quint32 options, quint32 access, Key* result) override
    {
        HKEY opened = nullptr;
        const LONG status = RegOpenKeyExA(toHandle(root), subKey.constData(), options, access, &opened);
        // *result is written only on success and is left as it was otherwise.
        if (status == ERROR_SUCCESS)
            *result = reinterpret_cast<Key>(opened);
        // The Windows status codes have the same values as the Result names, so the caller
        // compares them directly.
        return status;
    }

    long queryValue(Key key, const QByteArray& valueName, quint32* type, char* data, quint32* size) override
    {
        DWORD valueType = 0;
        // The room in data crosses through a DWORD, which RegQueryValueExA overwrites with the
        // bytes written or needed.
        DWORD bytes = *size;
        const LONG status = RegQueryValueExA(toHandle(key), valueName.constData(), nullptr, &valueType,
                                             reinterpret_cast<LPBYTE>(data), &bytes);
        *type = valueType;
        *size = bytes;
        // Type and size are copied back whatever the status, so on MoreData *size holds the size
        // needed.
        return status;
    }

    long closeKey(Key key) override { return RegCloseKey(toHandle(key)); }
};

} // namespace

std::shared_ptr<Registry> Registry::system()
{
    // One instance, holding no state, is shared by every caller.
    static const auto registry = std::make_shared<WindowsRegistry>();
    return registry;
}
