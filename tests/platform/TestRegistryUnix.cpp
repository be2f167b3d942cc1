// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>

namespace {

// The key under which the system-information program's path is read. The tests also open it in
// lower case and query its value under two letter cases.
const QByteArray SysInfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
// Passed as the access mask at every open. It includes write rights, which the substitute still
// grants.
constexpr quint32 KeyAllAccess = 0x2003F;

} // namespace

/// The read-only registry substitute: it names the desktop's system-information program, if any.
class TestRegistryUnix : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void namesTheInstalledProgram_data();
    void namesTheInstalledProgram();
    void smallBufferAsksForMore();
    void keyIsMissingWithoutAProgram();
    void otherKeysAndValuesAreMissing();
    void closedKeysAreInvalid();

private:
    QString installTool(const QString& name);

    std::unique_ptr<QTemporaryDir> m_bin;
    QByteArray m_path;
};

// A fresh temporary folder becomes the only entry on PATH, so the only tools found are those that
// installTool puts there.
void TestRegistryUnix::init()
{
    m_bin = std::make_unique<QTemporaryDir>();
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_bin->path()));
}

// Restores PATH as it was before init, so later tests and the test framework see the usual search
// path.
void TestRegistryUnix::cleanup()
{
    qputenv("PATH", m_path);
}

// Writes a script that does nothing and makes it executable for its owner, which is enough for it
// to be found on PATH. Returns an empty path when the file cannot be created.
QString TestRegistryUnix::installTool(const QString& name)
{
    QFile file(m_bin->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return file.fileName();
}

void TestRegistryUnix::namesTheInstalledProgram_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("named");
    QTest::newRow("hardinfo") << QStringList{"hardinfo"} << "hardinfo";
    QTest::newRow("kinfocenter") << QStringList{"kinfocenter"} << "kinfocenter";
    // When a general system monitor and a dedicated tool are both installed, the dedicated tool is
    // named.
    QTest::newRow("dedicated tool first") << QStringList{"gnome-system-monitor", "hardinfo2"} << "hardinfo2";
}

void TestRegistryUnix::namesTheInstalledProgram()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, named);
    for (const QString& tool : installed)
        QVERIFY(!installTool(tool).isEmpty());

    Registry& registry = *Registry::system();
    Registry::Key key = 0;
    // Write rights in the mask are granted, and letter case does not matter.
    QCOMPARE(registry.openKey(Registry::LocalMachine, SysInfoKey.toLower(), 0, KeyAllAccess, &key),
             long(Registry::Success));
    std::array<char, 1024> buffer{};
    quint32 size = buffer.size();
    quint32 type = 0;
    QCOMPARE(registry.queryValue(key, "path", &type, buffer.data(), &size), long(Registry::Success));
    QCOMPARE(type, quint32(Registry::String));
    // The value is the tool's full path in the file-name encoding, followed by a terminating NUL.
    // The size written back counts that NUL.
    const QByteArray expected = QFile::encodeName(m_bin->filePath(named)) + '\0';
    QCOMPARE(QByteArray(buffer.data(), size), expected);
    QCOMPARE(registry.closeKey(key), long(Registry::Success));
}

void TestRegistryUnix::smallBufferAsksForMore()
{
    installTool(QStringLiteral("hardinfo"));
    Registry& registry = *Registry::system();
    Registry::Key key = 0;
    QCOMPARE(registry.openKey(Registry::LocalMachine, SysInfoKey, 0, KeyAllAccess, &key),
             long(Registry::Success));
    std::array<char, 4> buffer{};
    quint32 size = buffer.size();
    quint32 type = 0;
    // A 4-byte buffer is too small. The call reports MoreData, sets size to the bytes needed
    // including the NUL, and writes nothing into the buffer.
    QCOMPARE(registry.queryValue(key, "PATH", &type, buffer.data(), &size), long(Registry::MoreData));
    QCOMPARE(size, quint32(QFile::encodeName(m_bin->filePath("hardinfo")).size() + 1));
    QCOMPARE(buffer, (std::array<char, 4>{}));
    registry.closeKey(key);
}

// No tool was installed on the emptied PATH, so the key itself does not exist.
void TestRegistryUnix::keyIsMissingWithoutAProgram()
{
    Registry::Key key = 0;
    QCOMPARE(Registry::system()->openKey(Registry::LocalMachine, SysInfoKey, 0, KeyAllAccess, &key),
             long(Registry::FileNotFound));
}

void TestRegistryUnix::otherKeysAndValuesAreMissing()
{
    installTool(QStringLiteral("hardinfo"));
    Registry& registry = *Registry::system();
    Registry::Key key = 0;
    // A key whose name only shares the beginning of the system-information key is not found.
    QCOMPARE(registry.openKey(Registry::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools Location", 0,
                              KeyAllAccess, &key),
             long(Registry::FileNotFound));
    // The same path under a root other than LocalMachine is not found either.
    QCOMPARE(registry.openKey(0x80000001u, SysInfoKey, 0, KeyAllAccess, &key), long(Registry::FileNotFound));
    QCOMPARE(registry.openKey(Registry::LocalMachine, SysInfoKey, 0, KeyAllAccess, &key),
             long(Registry::Success));
    std::array<char, 1024> buffer{};
    quint32 size = buffer.size();
    quint32 type = 0;
    // Under this key, only the path value exists.
    QCOMPARE(registry.queryValue(key, "MSINFO", &type, buffer.data(), &size), long(Registry::FileNotFound));
    registry.closeKey(key);
}

void TestRegistryUnix::closedKeysAreInvalid()
{
    installTool(QStringLiteral("hardinfo"));
    Registry& registry = *Registry::system();
    Registry::Key key = 0;
    QCOMPARE(registry.openKey(Registry::LocalMachine, SysInfoKey, 0, KeyAllAccess, &key),
             long(Registry::Success));
    QCOMPARE(registry.closeKey(key), long(Registry::Success));
    // A handle becomes invalid once it is closed: closing it again, or querying through it,
    // reports InvalidHandle.
    QCOMPARE(registry.closeKey(key), long(Registry::InvalidHandle));
    std::array<char, 16> buffer{};
    quint32 size = buffer.size();
    quint32 type = 0;
    QCOMPARE(registry.queryValue(key, "PATH", &type, buffer.data(), &size), long(Registry::InvalidHandle));
}

QTEST_GUILESS_MAIN(TestRegistryUnix)
#include "TestRegistryUnix.moc"
