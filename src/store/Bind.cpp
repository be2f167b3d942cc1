// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Bind.h"

namespace Bind {

// An absent optional gives a Null typed as text; a present null QString is swapped for an empty
// one, so an empty text is bound.
QVariant text(const std::optional<QString>& text)
{
    return text ? QVariant(text->isNull() ? QStringLiteral("") : *text)
                : QVariant(QMetaType(QMetaType::QString));
}

QVariant orNull(const QString& text)
{
    return text.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

QVariant orNull(const std::optional<qint64>& value)
{
    // Each Null keeps the value's type (LongLong here, Int below), typed as a present value would
    // be.
    return value ? QVariant::fromValue(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant orNull(const std::optional<int>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Int));
}

} // namespace Bind
