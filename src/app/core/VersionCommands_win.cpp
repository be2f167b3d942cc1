// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/VersionCommands.h"
#include "catalogue/ItemSelection.h"

namespace {

/// Earlier states are kept by Vostral's own archiver, which is not built for this system.
constexpr int NotAvailable = 1;

} // namespace

// Keeps a reference to the catalogue and the two streams the commands write to.
VersionCommands::VersionCommands(Catalogue& catalogue, std::FILE* out, std::FILE* err)
    : m_catalogue(catalogue), m_out(out), m_err(err)
{}

void VersionCommands::write(std::FILE* stream, const QString& text) const
{
    // Converts the text to the local 8-bit encoding, then flushes each time so that a message
    // shows at once, even when the stream is buffered.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int VersionCommands::versions(const QString& item)
{
    ItemSelection::item(m_catalogue, item);
    write(m_err,
          QStringLiteral("vostral: earlier versions are kept by Vostral's own archiver only, which this "
                         "system does not have.\n"));
    // Every item gets the same message on the error stream and exit status 1.
    return NotAvailable;
}

int VersionCommands::restore(const CommandLineOptions::RestoreRequest& request)
{
    // The rest of the request is not read: restoring reports the same as listing versions.
    return versions(request.item);
}

int VersionCommands::prune(const QString& item, bool)
{
    // The flag is ignored; pruning ends with the same message and status as versions.
    return versions(item);
}
