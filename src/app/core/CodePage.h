// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

/// Decoding of the 8-bit code pages that old dBase files were written in.
namespace CodePage {

/// The code page named by a dBase language-driver byte; 437 (the DOS default) when the byte names none.
int fromLanguageDriver(unsigned char driver);

/// Decodes bytes of the given code page to Unicode.
QString decode(const QByteArray& bytes, int codePage);

} // namespace CodePage
