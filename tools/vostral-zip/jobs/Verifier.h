// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ArchiveJob.h"
#include "zip/ZipReader.h"

#include <QStringList>

#include <atomic>

/// Reads every entry of an archive (or those that patterns select) and checks its data against its CRC-32
/// and size; each entry that fails is reported by name with the reason. Entries are checked on all
/// processors.
class Verifier : public ArchiveJob
{
public:
    explicit Verifier(const QString& archive, const QStringList& patterns = {});

    /// Threads that read and inflate; 0 means one per processor.
    void setThreads(unsigned threads) { m_threads = threads; }

    ArchiveResult run(ProgressSink& sink) override;
    void cancel() override { m_cancelled = true; }

private:
    QString m_archive;
    QStringList m_patterns;
    unsigned m_threads = 0;
    std::atomic<bool> m_cancelled{false};
    ZipReader m_reader;
};
