// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include "vostral-zip/Retention.h"

#include <QFile>

namespace {

// Compares the whole argument, ignoring letter case, so -MAX and -max are the same option.
bool isOption(const QString& arg, const char* name)
{
    return arg.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Tests the prefix of options that carry a value after '=', also ignoring case. Callers cut the
// value off by the prefix's length.
bool hasPrefix(const QString& arg, const char* prefix)
{
    return arg.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

// One pass sorts each argument into a positional list or an option. Checks then run in a fixed
// order: help and version first, then options that do not fit the operation, then option values,
// then the counts of positional arguments. Each failure is thrown as a UsageError with a message
// for the user.
ArchiveOptions CommandLine::parse(const QStringList& arguments)
{
    ArchiveOptions options;
    QStringList positional;
    QStringList addOnly;     // options that only adding files understands
    QStringList extractOnly; // options that only extraction understands
    QStringList pruneOnly;   // options that only pruning understands
    QString operationOption;
    // Only one operation is allowed per run. Repeating the same option in any case is accepted,
    // but a second, different one throws: "-test -TEST" passes and "-add -test" does not.
    auto setOperation = [&](ArchiveOperation op, const QString& arg) {
        if (!operationOption.isEmpty() && operationOption.compare(arg, Qt::CaseInsensitive) != 0)
            throw UsageError(
                QStringLiteral("The options %1 and %2 cannot be combined: a run adds, extracts or "
                               "tests.")
                    .arg(operationOption, arg));
        operationOption = arg;
        options.operation = op;
    };
    // Once "--" is seen, every later argument is positional, so names that begin with a dash can
    // still be given.
    bool optionsEnded = false;
    for (const QString& arg : arguments) {
        // A lone "-" is kept as a positional argument rather than read as an option.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (isOption(arg, "-add")) {
            setOperation(ArchiveOperation::Add, arg);
            options.add = true;
        } else if (isOption(arg, "-extract")) {
            setOperation(ArchiveOperation::Extract, arg);
        } else if (isOption(arg, "-test")) {
            setOperation(ArchiveOperation::Test, arg);
        } else if (isOption(arg, "-versions")) {
            setOperation(ArchiveOperation::Versions, arg);
        } else if (isOption(arg, "-prune")) {
            setOperation(ArchiveOperation::Prune, arg);
        } else if (isOption(arg, "-repair")) {
            setOperation(ArchiveOperation::Repair, arg);
        } else if (hasPrefix(arg, "-keep=")) {
            // 6 is the length of "-keep=". The text is checked only after the loop, once it is
            // known whether pruning is the operation.
            options.keep = arg.mid(6);
            pruneOnly << arg;
        } else if (isOption(arg, "-dry-run")) {
            options.dryRun = true;
            pruneOnly << arg;
        } else if (hasPrefix(arg, "-as-of=")) {
            bool ok = false;
            // Anything that is not a whole unsigned number is refused, and so is 0, so N is at
            // least 1.
            options.asOf = arg.mid(7).toULongLong(&ok);
            if (!ok || options.asOf == 0)
                throw UsageError(QStringLiteral("The option -as-of needs a state's number: -as-of=N."));
            extractOnly << arg;
        } else if (isOption(arg, "-overwrite")) {
            options.overwrite = true;
            extractOnly << arg;
        } else if (isOption(arg, "-missing")) {
            options.missingOnly = true;
            extractOnly << arg;
        } else if (hasPrefix(arg, "-from=")) {
            // The folder inside the archive gets the same separator handling as the paths on the
            // command line.
            options.from = normalizeSeparators(arg.mid(6));
            extractOnly << arg;
        } else if (hasPrefix(arg, "-names=")) {
            // The list file is read during parsing, so a missing list fails as a usage error
            // before any work starts.
            options.names = readNames(arg.mid(7));
            options.byNames = true;
            extractOnly << arg;
        } else if (isOption(arg, "-max")) {
            options.maximum = true;
            addOnly << arg;
        } else if (isOption(arg, "-rec")) {
            options.recurse = true;
            addOnly << arg;
        } else if (hasPrefix(arg, "-dir=") || isOption(arg, "-dir")) {
            // Both a bare -dir and any -dir= value other than root are refused. The case-blind
            // comparison lets -DIR=ROOT through.
            if (!isOption(arg, "-dir=root"))
                throw UsageError(
                    QStringLiteral("The option %1 is not supported: the only form is -dir=root.").arg(arg));
            options.rootPaths = true;
            addOnly << arg;
        } else if (hasPrefix(arg, "-exc=")) {
            // An empty pattern (the bare "-exc=") leaves nothing out.
            const QString pattern = arg.mid(5);
            if (!pattern.isEmpty())
                options.excludes << pattern;
            addOnly << arg;
        } else if (isOption(arg, "-exc")) {
            throw UsageError(QStringLiteral("The option -exc needs a pattern: -exc=PATTERN."));
        } else if (isOption(arg, "--text")) {
            // Parsed so that it is not reported as unknown. ZipTool::main picks the presentation
            // from the raw arguments before parsing.
            options.textMode = true;
        } else if (isOption(arg, "--help") || isOption(arg, "-h") || isOption(arg, "-?")) {
            options.help = true;
        } else if (isOption(arg, "--version")) {
            options.version = true;
        } else {
            throw UsageError(QStringLiteral("Unknown option: %1").arg(arg));
        }
    }
    // Help and version skip every other check, so "--help" alone, with no archive, is valid.
    if (options.help || options.version)
        return options;
    // An option that belongs to another operation is an error. The message quotes the first such
    // option as typed, for example "-max" given with -test.
    if (options.operation != ArchiveOperation::Add && !addOnly.isEmpty())
        throw UsageError(
            QStringLiteral("The option %1 applies only when adding files.").arg(addOnly.first()));
    if (options.operation != ArchiveOperation::Extract && !extractOnly.isEmpty())
        throw UsageError(
            QStringLiteral("The option %1 applies only with -extract.").arg(extractOnly.first()));
    if (options.operation != ArchiveOperation::Prune && !pruneOnly.isEmpty())
        throw UsageError(QStringLiteral("The option %1 applies only with -prune.").arg(pruneOnly.first()));
    if (!options.keep.isEmpty()) {
        // The parsed policy is not kept here; only whether the text is valid matters at this
        // point.
        RetentionPolicy policy;
        if (!RetentionPolicy::parse(options.keep, policy))
            throw UsageError(
                QStringLiteral("The option -keep needs \"all\" or four counts, such as -keep=7,30,26,24 "
                               "(days of every run, days, weeks and months of one run each)."));
    }
    if (options.overwrite && options.missingOnly)
        throw UsageError(QStringLiteral("The options -overwrite and -missing cannot be combined."));
    // With -names only the archive and the target may be given, so a third positional argument
    // would be a pattern.
    if (options.byNames && positional.size() > 2)
        throw UsageError(
            QStringLiteral("Patterns cannot be combined with -names: the file names the entries."));
    if (positional.isEmpty())
        throw UsageError(QStringLiteral("No archive name was given."));
    // A target made only of blanks counts as missing.
    if (options.operation == ArchiveOperation::Extract &&
        (positional.size() < 2 || positional[1].trimmed().isEmpty()))
        throw UsageError(QStringLiteral("No target folder was given: name the folder to extract into."));
    if (options.operation == ArchiveOperation::Add) {
        if (positional.size() < 2)
            throw UsageError(
                QStringLiteral("No source was given: name a folder followed by a file mask, such as "
                               "/home/me/Letters/*.*"));
        if (positional.size() > 2)
            throw UsageError(
                QStringLiteral("Too many arguments: only one archive and one source are accepted, "
                               "but %1 was also given.")
                    .arg(positional.mid(2).join(QLatin1Char(' '))));
    }
    // Checked before the extension is added, since "   " would otherwise become "   .zip".
    if (positional[0].trimmed().isEmpty())
        throw UsageError(QStringLiteral("The archive name is empty."));
    options.archive = withZipExtension(normalizeSeparators(positional[0]));
    // withZipExtension leaves a name that ends in a slash unchanged, so "Backups/" arrives here
    // intact and is refused.
    if (options.archive.endsWith(QLatin1Char('/')))
        throw UsageError(
            QStringLiteral("The archive name %1 names a folder, not a file.").arg(positional[0]));
    // Test takes any further positional arguments as entry patterns and needs nothing more.
    if (options.operation == ArchiveOperation::Test) {
        options.patterns = positional.mid(1);
        return options;
    }
    // Versions, prune and repair name only the archive.
    if (options.operation == ArchiveOperation::Versions || options.operation == ArchiveOperation::Prune ||
        options.operation == ArchiveOperation::Repair) {
        if (positional.size() > 1)
            throw UsageError(
                QStringLiteral("Too many arguments: only the archive is named, but %1 was also given.")
                    .arg(positional.mid(1).join(QLatin1Char(' '))));
        return options;
    }
    if (options.operation == ArchiveOperation::Extract) {
        // The target is the second positional argument, and everything after it is a pattern.
        options.target = normalizeSeparators(positional[1]);
        options.patterns = positional.mid(2);
        return options;
    }
    // The remaining case splits the source into a folder and a mask.
    splitSource(normalizeSeparators(positional[1]), options.sourceFolder, options.mask);
    return options;
}

// On systems other than Windows, "\home\me\Letters" becomes "/home/me/Letters", but "a/b\c" keeps
// its backslash because a slash shows the path already uses this system's form. On Windows every
// backslash becomes a slash.
QString CommandLine::normalizeSeparators(const QString& path)
{
#ifdef Q_OS_WIN
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
#else
    // On this system a backslash is an ordinary character of a file name; a path written only with
    // backslashes ("\home\me\Letters") is still taken as meant.
    if (!path.contains(QLatin1Char('/')) && path.contains(QLatin1Char('\\')))
        return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
#endif
}

// A file that cannot be opened and a read that fails part-way are both usage errors, quoting the
// file's own error text.
QStringList CommandLine::readNames(const QString& path)
{
    if (path.isEmpty())
        throw UsageError(QStringLiteral("The option -names needs a file: -names=FILE."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(
            QStringLiteral("The list of names %1 cannot be read: %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw UsageError(
            QStringLiteral("The list of names %1 cannot be read: %2").arg(path, file.errorString()));
    // Names may hold any character but NUL; a list written by a program ends each name with one. A list
    // without any NUL has one name a line.
    const char end = data.contains('\0') ? '\0' : '\n';
    QStringList names;
    for (QByteArray name : data.split(end)) {
        // In line mode a carriage return before the newline is dropped, so lists with CRLF line
        // ends work. In NUL mode it stays part of the name.
        if (end == '\n' && name.endsWith('\r'))
            name.chop(1);
        // Empty pieces, such as the one after the final separator or a blank line, are skipped,
        // and each name is decoded as UTF-8.
        if (!name.isEmpty())
            names << QString::fromUtf8(name);
    }
    return names;
}

// Looks only at the part after the last slash, so a dot in a folder name does not count.
// "old.v2/Letters" becomes "old.v2/Letters.zip", "a.tar.gz" stays, ".profile" (dot at 0) becomes
// ".profile.zip", and "Backups/" is returned unchanged.
QString CommandLine::withZipExtension(const QString& archive)
{
    const qsizetype slash = archive.lastIndexOf(QLatin1Char('/'));
    const QString name = archive.mid(slash + 1);
    if (name.isEmpty())
        return archive;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        return archive;
    // "Letters." has an empty extension: the dot is the one ".zip" brings.
    if (dot == name.size() - 1 && dot > 0)
        return archive + QLatin1String("zip");
    return archive + QLatin1String(".zip");
}

void CommandLine::splitSource(const QString& source, QString& folder, QString& mask)
{
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        folder = QStringLiteral(".");
        mask = source;
    } else {
        folder = slash == 0 ? QStringLiteral("/") : source.left(slash);
        mask = source.mid(slash + 1);
    }
    // A file name never ends in blanks; a blank mask (an item with no mask) selects every file.
    while (mask.endsWith(QLatin1Char(' ')))
        mask.chop(1);
    if (mask.isEmpty())
        mask = QStringLiteral("*.*");
}

QString CommandLine::version()
{
    // The VOSTRAL_VERSION macro is joined to the literal at compile time, so it must expand to a
    // string literal.
    return QStringLiteral("vostral-zip " VOSTRAL_VERSION "\n");
}

QString CommandLine::usage()
{
    // The exit statuses listed at the end are ArchiveResult's codes 0 to 3, so this text must
    // change with them.
    return QStringLiteral(
        "Usage: vostral-zip [options] ARCHIVE FOLDER/MASK\n"
        "       vostral-zip -extract [-overwrite | -missing] [-from=FOLDER] ARCHIVE TARGET [PATTERN...]\n"
        "       vostral-zip -extract [options] -names=FILE ARCHIVE TARGET\n"
        "       vostral-zip -test ARCHIVE [PATTERN...]\n"
        "       vostral-zip -versions ARCHIVE\n"
        "       vostral-zip -prune [-keep=POLICY] [-dry-run] ARCHIVE\n"
        "       vostral-zip -repair ARCHIVE\n"
        "\n"
        "Writes the files of FOLDER that match MASK into the ZIP archive ARCHIVE (\".zip\" is added when "
        "the\n"
        "name has no extension). MASK uses * and ?; *.* matches every file; letter case is ignored.\n"
        "\n"
        "Options (any order, any letter case):\n"
        "  -add          add the files, replacing entries of the same name and keeping all others\n"
        "                (also what happens without this option)\n"
        "  -max          strongest compression (otherwise a balanced level)\n"
        "  -dir=root     store each file's full path from the root (no leading separator);\n"
        "                otherwise paths are stored relative to FOLDER\n"
        "  -rec          include every sub-folder (symbolic links to folders are not followed)\n"
        "  -exc=PATTERN  leave out files whose name matches PATTERN (may be given several times;\n"
        "                a PATTERN with a / is matched against the path below FOLDER)\n"
        "  --text        report progress as text even when a display is available\n"
        "                (the environment variable VOSTRAL_ZIP_TEXT=1 does the same)\n"
        "  --help        show this text\n"
        "  --version     show the program's version\n"
        "\n"
        "-extract writes the entries of ARCHIVE into the folder TARGET (made when missing), each below it\n"
        "under its name in the archive; -test reads every entry and checks its data. PATTERNs choose\n"
        "entries: * and ? as above (* also spans folders), letter case ignored; a pattern that names a\n"
        "folder chooses everything inside it; a leading / is ignored. Without PATTERN, every entry.\n"
        "An existing file that holds what its entry holds is left alone. One that differs is left as it\n"
        "is and reported, unless:\n"
        "  -overwrite    replace existing files that differ from their entries\n"
        "  -missing      extract only what is missing; leave existing files as they are, without report\n"
        "Other options of -extract:\n"
        "  -from=FOLDER  put the contents of the archive's FOLDER straight into TARGET; leave out\n"
        "                entries outside it\n"
        "  -names=FILE   extract exactly the entries whose whole names FILE lists (no wildcards, letter\n"
        "                case counts): one a line, or each ended by a NUL byte; a name that is not in\n"
        "                the archive is reported\n"
        "  -as-of=N      extract from the kept state number N of an archive that keeps its versions\n"
        "Names that would lead out of TARGET (\"..\", absolute names, drive letters) and paths through\n"
        "symbolic links are refused.\n"
        "\n"
        "Versions: with the environment variable VOSTRAL_ZIP_VERSIONS=1, adding keeps every earlier\n"
        "state of the archive (ARCHIVE.versions beside it describes them) and writes only new and changed\n"
        "files: a file whose size, time and permissions are those of its entry is not read. The archive\n"
        "stays an ordinary ZIP of the newest state. After each run the states that VOSTRAL_ZIP_KEEP\n"
        "(a POLICY as for -keep) does not keep are pruned.\n"
        "  -versions     list the kept states, newest first: number, date and time, files, bytes\n"
        "  -prune        drop the states POLICY does not keep (never the newest, nor the newest one\n"
        "                verified) and compact the archive when a quarter of it is unused\n"
        "  -keep=POLICY  \"all\", or A,D,W,M: every run of the last A days, then one a day for D days,\n"
        "                one a week for W weeks and one a month for M months (default 7,30,26,24)\n"
        "  -dry-run      with -prune: only tell what would be removed\n"
        "  -repair       undo a run that was interrupted while it wrote the archive in place (any run,\n"
        "                -extract and -test do that by themselves)\n"
        "\n"
        "Progress: as text on a terminal; otherwise in a small window when a display is available;\n"
        "otherwise as plain text lines.\n"
        "\n"
        "Exit status:\n"
        "  0  every selected file is in the archive (or no file matched; the archive was not touched);\n"
        "     -extract: every selected entry is on the disk; -test: every entry is sound\n"
        "  1  the archive was written, but some selected files could not be stored (each is listed) or\n"
        "     it could not be confirmed on the disk (the message says why);\n"
        "     -extract: some entries were not extracted; -test: some entries are damaged (each is listed)\n"
        "  2  usage error; nothing was touched\n"
        "  3  the archive could not be written (missing source folder, an existing archive that is not\n"
        "     a valid ZIP, a write error or a full disk, cancelled); the previous archive is unchanged;\n"
        "     -extract, -test: the archive cannot be read, no entry matches, or the run was cancelled\n");
}
