// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/NativePath.h"

namespace {

constexpr char16_t EscapeBase = 0xdc00; ///< a stray byte b is held as EscapeBase + b (b >= 0x80)

/// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there does not start one.
qsizetype validSequence(const QByteArray& s, qsizetype i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    const qsizetype len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size())
        return 0;
    uint32_t code = len == 1 ? c : c & (0x7f >> len);
    for (qsizetype k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (b & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[len] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return 0;
    return len;
}

bool isEscape(char16_t u)
{
    return u >= EscapeBase + 0x80 && u <= EscapeBase + 0xff;
}

} // namespace

QString NativePath::decode(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype start = 0, i = 0;
    while (i < bytes.size()) {
        const qsizetype len = validSequence(bytes, i);
        if (len > 0) {
            i += len;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + start, i - start);
        text += QChar(char16_t(EscapeBase + static_cast<unsigned char>(bytes[i])));
        start = ++i;
    }
    text += QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
    return text;
}

std::string NativePath::encode(const QString& text)
{
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A low surrogate that follows a high one is half of a real character, not an escaped byte.
        if (!isEscape(u) || (i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())))
            continue;
        bytes += QStringView(text).mid(start, i - start).toUtf8().toStdString();
        bytes.push_back(char(u - EscapeBase));
        start = i + 1;
    }
    bytes += QStringView(text).mid(start).toUtf8().toStdString();
    return bytes;
}
