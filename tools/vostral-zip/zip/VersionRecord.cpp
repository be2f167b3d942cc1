// SPDX-License-Identifier: GPL-3.0-or-later
#include "zip/VersionRecord.h"

#include "files/DurableFile.h"
#include "files/FileSystem.h"
#include "zip/CentralDirectory.h"
#include "zip/ZipFormat.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

namespace {

// The heading's format string and the highest version of it this code reads.
constexpr char Heading[] = "vostral-versions";
constexpr int Format = 1;

// Names and directory records are arbitrary bytes, so they go into the JSON text as base64.
QString base64(const std::string& bytes)
{
    return QString::fromLatin1(QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64());
}

std::string unbase64(const QJsonValue& value)
{
    const QByteArray b = QByteArray::fromBase64(value.toString().toLatin1());
    return std::string(b.constData(), size_t(b.size()));
}

QJsonArray names(const std::vector<std::string>& list)
{
    QJsonArray out;
    for (const std::string& n : list)
        out.append(base64(n));
    return out;
}

// JSON numbers are doubles, so values are exact only up to 2^53. A missing key reads as 0.
uint64_t number(const QJsonObject& o, const char* key)
{
    return uint64_t(o.value(QLatin1String(key)).toDouble());
}

// A name ending in a slash is a folder; an empty name is not.
bool isFolder(const ZipEntry& e)
{
    return !e.name.empty() && e.name.back() == '/';
}

// Each object is one compact JSON line ended by a newline. loadText counts only newline-ended
// lines as complete.
std::string line(const QJsonObject& o)
{
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return std::string(text.constData(), size_t(text.size())) + "\n";
}

} // namespace

// This writes a state's line. started is left out when it is 0, and removed and confirmed when
// they are empty. verified is never written here: text() splices it in.
std::string VersionRecord::stateLine(const RecordedState& s)
{
    QJsonObject o;
    o.insert(QStringLiteral("state"), double(s.number));
    o.insert(QStringLiteral("time"), double(s.time));
    if (s.started)
        o.insert(QStringLiteral("started"), double(s.started));
    o.insert(QStringLiteral("length"), double(s.length));
    o.insert(QStringLiteral("directory"), double(s.directory));
    o.insert(QStringLiteral("files"), double(s.files));
    o.insert(QStringLiteral("bytes"), double(s.bytes));
    o.insert(QStringLiteral("changedFiles"), double(s.changedFiles));
    o.insert(QStringLiteral("changedBytes"), double(s.changedBytes));
    QJsonArray written;
    for (const ZipEntry& e : s.written)
        written.append(base64(centraldirectory::record(e)));
    o.insert(QStringLiteral("written"), written);
    if (!s.removed.empty())
        o.insert(QStringLiteral("removed"), names(s.removed));
    if (!s.confirmed.empty())
        o.insert(QStringLiteral("confirmed"), names(s.confirmed));
    return line(o);
}

bool VersionRecord::load(const std::string& archive, std::string& error)
{
    // Everything is reset first, so a failed load leaves no earlier states.
    states.clear();
    damaged.clear();
    unused = 0;
    m_validLength = 0;
    error.clear();
    std::string text;
    if (const int e = durable::read(recordPath(archive), text)) {
        // A missing record is not an error: false is returned with error left empty.
        if (e != ENOENT)
            error = "cannot read " + recordPath(archive) + ": " + filesystem::errorText(e);
        return false;
    }
    return loadText(text, recordPath(archive), error);
}

bool VersionRecord::loadText(const std::string& text, const std::string& shownName, std::string& error)
{
    states.clear();
    damaged.clear();
    unused = 0;
    m_validLength = 0;
    error.clear();
    size_t pos = 0;
    bool first = true;
    // The text is read line by line. m_validLength advances only past lines that were accepted.
    while (pos < text.size()) {
        const size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            break; // a torn last line: the run that wrote it did not finish
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(text.data() + pos, qsizetype(eol - pos)), &parseError);
        if (!doc.isObject()) {
            // An unparsable line is tolerated only when it is the final newline-ended line. It is
            // then left out of m_validLength, so the next append writes over it.
            if (text.find('\n', eol + 1) == std::string::npos && eol + 1 == text.size())
                break; // the last line, cut by a power cut before it was flushed
            error = shownName + " is damaged at byte " + std::to_string(pos);
            return false;
        }
        const QJsonObject o = doc.object();
        // The first accepted line must be the heading. A version higher than Format is refused;
        // lower or equal ones are read.
        if (first) {
            if (o.value(QStringLiteral("format")).toString() != QLatin1String(Heading) ||
                o.value(QStringLiteral("version")).toInt() > Format) {
                error = shownName + " is not a record of versions this program can read";
                return false;
            }
            // A heading without unused gives 0.
            unused = number(o, "unused");
            first = false;
        } else if (o.contains(QStringLiteral("state"))) {
            RecordedState s;
            s.number = number(o, "state");
            s.time = int64_t(o.value(QStringLiteral("time")).toDouble());
            s.started = int64_t(o.value(QStringLiteral("started")).toDouble());
            s.length = number(o, "length");
            s.directory = number(o, "directory");
            s.files = number(o, "files");
            s.bytes = number(o, "bytes");
            s.changedFiles = number(o, "changedFiles");
            s.changedBytes = number(o, "changedBytes");
            s.verified = o.value(QStringLiteral("verified")).toBool();
            for (const QJsonValue& v : o.value(QStringLiteral("written")).toArray()) {
                const std::string raw = unbase64(v);
                size_t at = 0;
                ZipEntry e;
                std::string why;
                // Each written item must parse as exactly one central directory record, or the
                // whole record is refused.
                if (!centraldirectory::parse(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                                             at, e, why)) {
                    error = shownName + " is damaged in state " + std::to_string(s.number);
                    return false;
                }
                s.written.push_back(std::move(e));
            }
            for (const QJsonValue& v : o.value(QStringLiteral("removed")).toArray())
                s.removed.push_back(unbase64(v));
            for (const QJsonValue& v : o.value(QStringLiteral("confirmed")).toArray())
                s.confirmed.push_back(unbase64(v));
            // A new copy of a name clears any damaged mark left by earlier lines.
            for (const ZipEntry& e : s.written)
                damaged.erase(e.name);
            states.push_back(std::move(s));
        } else if (o.contains(QStringLiteral("verified"))) {
            const uint64_t n = number(o, "verified");
            for (RecordedState& s : states)
                if (s.number == n)
                    s.verified = true;
        } else if (o.contains(QStringLiteral("damaged"))) {
            for (const QJsonValue& v : o.value(QStringLiteral("damaged")).toArray())
                damaged.insert(unbase64(v));
        }
        // A line with none of the known keys is skipped but still counts as valid length.
        pos = eol + 1;
        m_validLength = pos;
    }
    // Text with no complete heading line counts as empty, even if it held a torn line.
    if (first) {
        error = shownName + " is empty";
        return false;
    }
    return true;
}

bool VersionRecord::matches(uint64_t length, uint64_t directory) const
{
    // A record with no states matches no archive.
    return !states.empty() && states.back().length == length && states.back().directory == directory;
}

bool VersionRecord::matches(const ZipReader& reader) const
{
    return matches(reader.status().size, reader.directoryOffset());
}

std::vector<StoredState> VersionRecord::stored() const
{
    std::vector<StoredState> out;
    out.reserve(states.size());
    for (const RecordedState& r : states)
        out.push_back({r.number, r.time, r.files, r.bytes, r.changedFiles, r.changedBytes, r.verified});
    return out;
}

std::unordered_map<std::string, int64_t> VersionRecord::lastReads() const
{
    std::unordered_map<std::string, int64_t> read;
    // Later states overwrite earlier ones, so each name ends with the start time of the newest run
    // that wrote or confirmed it.
    for (const RecordedState& s : states) {
        for (const ZipEntry& e : s.written)
            read[e.name] = s.started;
        for (const std::string& n : s.confirmed)
            read[n] = s.started;
    }
    return read;
}

std::vector<ZipEntry> VersionRecord::listing(size_t index) const
{
    std::unordered_map<std::string, ZipEntry> byName;
    // The states are replayed up to index, clamped to the end. Within one state, removals go
    // before writes, so a name removed and rewritten in that state stays listed.
    for (size_t i = 0; i <= index && i < states.size(); ++i) {
        for (const std::string& r : states[i].removed)
            byName.erase(r);
        for (const ZipEntry& e : states[i].written)
            byName[e.name] = e;
    }
    std::vector<ZipEntry> out;
    out.reserve(byName.size());
    for (auto& [name, e] : byName)
        out.push_back(std::move(e));
    // The map's order is arbitrary, so entries are sorted back into file order.
    std::sort(out.begin(), out.end(),
              [](const ZipEntry& a, const ZipEntry& b) { return a.localOffset < b.localOffset; });
    return out;
}

std::string VersionRecord::text() const
{
    QJsonObject heading;
    heading.insert(QStringLiteral("format"), QLatin1String(Heading));
    heading.insert(QStringLiteral("version"), Format);
    heading.insert(QStringLiteral("unused"), double(unused));
    std::string out = line(heading);
    for (const RecordedState& s : states) {
        std::string l = stateLine(s);
        // verified is spliced into the state's line: "}\n" is popped and reappended after it. For
        // example, ...,"written":[]}\n becomes ...,"written":[],"verified":true}\n.
        if (s.verified) {
            l.pop_back();
            l.pop_back();
            l += ",\"verified\":true}\n";
        }
        out += l;
    }
    // Damaged names go in one trailing line, in the set's sorted order.
    if (!damaged.empty())
        out += line(QJsonObject{
            {QStringLiteral("damaged"), names(std::vector<std::string>(damaged.begin(), damaged.end()))}});
    return out;
}

int VersionRecord::appendState(const std::string& archive, const RecordedState& state)
{
    std::string data;
    // m_validLength 0 means nothing valid is on disk yet, so the file must begin with the heading.
    if (m_validLength == 0) {
        // A new record: its heading first.
        data = text();
        // With no states here, text() gives the heading plus any damaged line. With states here,
        // only the heading is kept, so the file holds the heading and then this state.
        if (!states.empty())
            data = line(QJsonObject{{QStringLiteral("format"), QLatin1String(Heading)},
                                    {QStringLiteral("version"), Format},
                                    {QStringLiteral("unused"), double(unused)}});
    }
    data += stateLine(state);
    // m_validLength is passed as where to write, so the file goes on from the last complete line.
    if (const int e = durable::append(recordPath(archive), m_validLength, data))
        return e;
    // Memory is updated only after the disk write succeeded, so a failure leaves this object as it
    // was.
    m_validLength += data.size();
    for (const ZipEntry& e : state.written)
        damaged.erase(e.name);
    states.push_back(state);
    return 0;
}

int VersionRecord::appendVerified(const std::string& archive, uint64_t n)
{
    const std::string data = line(QJsonObject{{QStringLiteral("verified"), double(n)}});
    // As in appendState, the line goes after the last complete line, and memory follows only on
    // success.
    if (const int e = durable::append(recordPath(archive), m_validLength, data))
        return e;
    m_validLength += data.size();
    for (RecordedState& s : states)
        if (s.number == n)
            s.verified = true;
    return 0;
}

int VersionRecord::appendDamaged(const std::string& archive, const std::vector<std::string>& list)
{
    const std::string data = line(QJsonObject{{QStringLiteral("damaged"), names(list)}});
    if (const int e = durable::append(recordPath(archive), m_validLength, data))
        return e;
    m_validLength += data.size();
    damaged.insert(list.begin(), list.end());
    return 0;
}

int VersionRecord::rewrite(const std::string& archive) const
{
    // Unlike the appends, this writes the whole text, so dropped states and unused also reach the
    // disk.
    return durable::replace(recordPath(archive), text());
}

uint64_t VersionRecord::drop(size_t index)
{
    // The newest state, or an index past the end, is not dropped, and 0 bytes are freed.
    if (index + 1 >= states.size())
        return 0;
    RecordedState& gone = states[index];
    RecordedState& next = states[index + 1];
    // Names the next state rewrites or removes make the dropped state's copies of them
    // unreachable.
    std::unordered_set<std::string> replaced, removed(next.removed.begin(), next.removed.end());
    for (const ZipEntry& e : next.written)
        replaced.insert(e.name);
    uint64_t freed = 0;
    // Each of the dropped state's entries is either freed, when it is superseded, or carried into
    // the next state, which still needs it to describe its listing.
    for (ZipEntry& e : gone.written) {
        if (replaced.count(e.name) || removed.count(e.name))
            freed += centraldirectory::storedSpan(e);
        else
            next.written.push_back(std::move(e));
    }
    // When the oldest state is dropped, its successor becomes the base. Removals there have
    // nothing earlier to act on.
    if (index == 0) {
        // The oldest state is the base: nothing before it to remove from.
        next.removed.clear();
    } else {
        // A removal carries forward unless the next state already rewrote or removed that name.
        for (std::string& r : gone.removed)
            if (!replaced.count(r) && !removed.count(r))
                next.removed.push_back(std::move(r));
    }
    // The carried entries were appended at the end, so next.written is sorted back into offset
    // order.
    std::sort(next.written.begin(), next.written.end(),
              [](const ZipEntry& a, const ZipEntry& b) { return a.localOffset < b.localOffset; });
    // The change counts are recomputed from the merged list. Folders count toward neither.
    next.changedFiles = 0;
    next.changedBytes = 0;
    for (const ZipEntry& e : next.written)
        if (!isFolder(e)) {
            ++next.changedFiles;
            next.changedBytes += e.size;
        }
    // The erase comes last: it invalidates the references gone and next.
    states.erase(states.begin() + ptrdiff_t(index));
    unused += freed;
    return freed;
}

// The journal is one line: the run's state, the span it overwrites and the old bytes there in
// base64. It is put in place by replace.
int VersionRecord::writeJournal(const std::string& archive, uint64_t state, uint64_t length,
                                uint64_t directory, const std::string& tail)
{
    QJsonObject o;
    o.insert(QStringLiteral("state"), double(state));
    o.insert(QStringLiteral("length"), double(length));
    o.insert(QStringLiteral("directory"), double(directory));
    o.insert(QStringLiteral("tail"), base64(tail));
    return durable::replace(journalPath(archive), line(o));
}

namespace {

/// The archive's length and directory offset as its end records say; false when they cannot be read.
bool archiveEnd(const std::string& archive, uint64_t& length, uint64_t& directory)
{
    // Unreadable end records make this false; recover then treats the run as unfinished.
    ZipReader reader;
    if (!reader.open(archive))
        return false;
    length = reader.status().size;
    directory = reader.directoryOffset();
    return true;
}

} // namespace

// This works in two phases: first an interrupted in-place run is undone, then an interrupted
// rewrite of the record beside the archive is settled.
bool VersionRecord::recover(const std::string& archive, bool& repaired, std::string& error)
{
    repaired = false;
    error.clear();
    const std::string journal = journalPath(archive);
    // A journal that was being written never got in place: nothing was written over yet.
    if (filesystem::status(journal + ".new", false).type != filesystem::FileType::Missing)
        durable::remove(journal + ".new");
    std::string text;
    // This branch runs only when a journal exists. ENOENT means there is nothing to undo.
    if (const int e = durable::read(journal, text); e == 0) {
        const QJsonObject j = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
        // Without a tail, the old directory cannot be written back, so recover stops.
        if (!j.contains(QStringLiteral("tail"))) {
            error = journal + " is damaged; the archive cannot be put back as it was";
            return false;
        }
        VersionRecord record;
        std::string why;
        // A load failure is ignored: with no states, the run counts as unfinished and the tail is
        // restored.
        record.load(archive, why);
        uint64_t length = 0, directory = 0;
        // The run counts as finished only when the record's newest state is the journal's run and
        // the archive's end records agree with that state.
        const bool finished = !record.states.empty() && record.states.back().number == number(j, "state") &&
                              archiveEnd(archive, length, directory) && record.matches(length, directory);
        if (!finished) {
            // The saved tail is written back at the journal's directory offset, restoring the old
            // directory and end records.
            if (const int e =
                    durable::writeTail(archive, number(j, "directory"), unbase64(j.value("tail")))) {
                error = "cannot put " + archive + " back as it was: " + filesystem::errorText(e);
                return false;
            }
            // A record that got the run's state while the archive did not keep the run (a disk that
            // reported data flushed that was not) loses that state again, so that both tell the same.
            if (!record.states.empty() && record.states.back().number == number(j, "state")) {
                record.states.pop_back();
                if (const int e = record.rewrite(archive)) {
                    error = "cannot write " + recordPath(archive) + ": " + filesystem::errorText(e);
                    return false;
                }
            }
        }
        // The journal goes in both cases, once the archive and record agree again.
        if (const int e = durable::remove(journal)) {
            error = "cannot remove " + journal + ": " + filesystem::errorText(e);
            return false;
        }
        // Nothing is repaired for a finished run: only the leftover journal was removed.
        repaired = !finished;
    } else if (e != ENOENT) {
        error = "cannot read " + journal + ": " + filesystem::errorText(e);
        return false;
    }

    // A record written anew together with the archive (after pruning): it belongs in place when the
    // archive is already the new one.
    const std::string fresh = recordPath(archive) + ".new";
    // A leftover .new record is settled by which record the archive's end matches.
    if (filesystem::status(fresh, false).type != filesystem::FileType::Missing) {
        VersionRecord current, next;
        std::string why;
        current.load(archive, why);
        const std::string real = recordPath(archive);
        uint64_t length = 0, directory = 0;
        bool takeNew = false;
        // The new record is taken only when the archive is readable, no longer matches the current
        // record and does match the new one. Otherwise the new file is discarded.
        if (archiveEnd(archive, length, directory) && !current.matches(length, directory)) {
            std::string newText, why2;
            VersionRecord candidate;
            takeNew = durable::read(fresh, newText) == 0 && candidate.loadText(newText, fresh, why2) &&
                      candidate.matches(length, directory);
        }
        // Taking commits the prepared file onto the record's path; otherwise the .new file is
        // removed. Either way it is gone afterwards.
        const int e = takeNew ? durable::commitPrepared(real) : durable::remove(fresh);
        if (e) {
            error = "cannot finish " + real + ": " + filesystem::errorText(e);
            return false;
        }
        // The result reports a repair from either phase.
        repaired = repaired || takeNew;
    }
    return true;
}
