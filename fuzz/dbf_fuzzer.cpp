// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the dBase III reader: any input must either parse or raise a VostralError.
#include "app/core/DbfReader.h"
#include "platform/VostralError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const DbfTable table = DbfReader::parse(bytes, QStringLiteral("fuzz.dbf"));
        for (const auto& record : table.records)
            if (record.size() != table.fieldNames.size())
                __builtin_trap();
    } catch (const VostralError&) {
    }
    return 0;
}
