#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the build into a temporary prefix and checks the installed tree as a user's system sees it
(InstalledTree); builds the Debian package from the build and checks its control data and contents
(DebianPackage).

Usage: test_install.py CMAKE BUILD_DIR VERSION APP_ID [TEST_CLASS]
"""
import gzip
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest

CMAKE = BUILD = VERSION = APP_ID = None
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def tool(name, package):
    path = shutil.which(name)
    if not path:
        raise AssertionError(f"{name} is missing: install the Debian package {package} "
                             "(scripts/install-deps.sh does)")
    return path


def expected_files():
    """Every file an install puts in place, relative to the prefix."""
    return {
        "bin/vostral", "bin/vostral-zip", "bin/vostral-run",
        "share/vostral/doc/index.html", "share/vostral/doc/search.html",
        f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml",
        f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
        "share/man/man1/vostral.1.gz", "share/man/man1/vostral-zip.1.gz", "share/man/man1/vostral-run.1.gz",
        "share/doc/vostral/changelog.Debian.gz", "share/doc/vostral/copyright",
        "share/doc/vostral/examples/vostral-state.py",
    } | {f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES}


def without_display():
    # A program that tried to open a window here would fail: there is no display to connect to.
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", header[16:24])


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vostral-install.")
        # The program finds its own files by its real path, so compare with the resolved prefix.
        cls.prefix = os.path.realpath(os.path.join(cls.tmp, "prefix"))
        r = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + r.stdout + r.stderr)
        cls.bin = os.path.join(cls.prefix, "bin")
        cls.share = os.path.join(cls.prefix, "share")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def run_program(self, name, *args, cwd=None):
        return subprocess.run([os.path.join(self.bin, name), *args], capture_output=True, text=True,
                              env=without_display(), cwd=cwd, stdin=subprocess.DEVNULL, timeout=60)

    def installed_files(self):
        found = set()
        for folder, _, files in os.walk(self.prefix):
            for f in files:
                found.add(os.path.relpath(os.path.join(folder, f), self.prefix))
        return found

    def test_tree_holds_what_the_program_needs_and_nothing_else(self):
        self.assertEqual(self.installed_files(), expected_files())
        for program in ("vostral", "vostral-zip"):
            self.assertTrue(os.access(os.path.join(self.bin, program), os.X_OK), program)

    def test_both_programs_answer_version_and_help_without_a_display(self):
        cases = [("vostral", "--version", f"Vostral {VERSION}\n"),
                 ("vostral-zip", "--version", f"vostral-zip {VERSION}\n")]
        for program, option, expected in cases:
            with self.subTest(program=program):
                r = self.run_program(program, option)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, expected, ""))
        for program in ("vostral", "vostral-zip"):
            with self.subTest(program=program, option="--help"):
                r = self.run_program(program, "--help")
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertTrue(r.stdout.startswith(f"Usage: {program} "), r.stdout)

    def test_unknown_option_is_a_usage_error(self):
        r = self.run_program("vostral", "--bogus")
        self.assertEqual((r.returncode, r.stdout), (2, ""))
        self.assertEqual(r.stderr, "vostral: Unknown option 'bogus'.\nTry 'vostral --help' for more information.\n")

    def test_without_a_display_it_says_so(self):
        r = self.run_program("vostral")
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertEqual(r.stderr, "vostral: no display is available (DISPLAY is not set), so the window cannot "
                                   "open. The command-line modes need none: see vostral --help.\n")
        self.assertFalse(os.path.exists(os.path.join(os.environ["XDG_DATA_HOME"], "Vostral", "Backup.mdb")))

    def test_started_anywhere_it_works_in_its_data_folder_and_finds_its_installed_files(self):
        data = os.path.join(os.environ["XDG_DATA_HOME"], "Vostral")
        shutil.rmtree(data, ignore_errors=True)
        elsewhere = tempfile.mkdtemp(prefix="vostral-elsewhere.")
        try:
            r = self.run_program("vostral", "--paths", cwd=elsewhere)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            paths = dict(line.split("=", 1) for line in r.stdout.splitlines())
            self.assertEqual(os.listdir(elsewhere), [])
        finally:
            shutil.rmtree(elsewhere)
        self.assertEqual(paths["data-folder"], data)
        self.assertEqual(paths["working-folder"], data)
        self.assertTrue(os.path.isdir(data))
        self.assertEqual(paths["catalogue"], os.path.join(data, "Backup.mdb"))
        # The default archiver is the installed vostral-zip, beside the program.
        self.assertEqual(paths["archiver"], os.path.join(self.bin, "vostral-zip"))
        self.assertEqual(paths["product-page"], os.path.join(self.share, "vostral/doc/index.html"))
        self.assertTrue(os.path.isfile(paths["product-page"]))
        # Looking stores nothing.
        self.assertFalse(os.path.exists(paths["settings"]))

    def test_desktop_entry_and_metainfo_validate(self):
        desktop = os.path.join(self.share, "applications", f"{APP_ID}.desktop")
        metainfo = os.path.join(self.share, "metainfo", f"{APP_ID}.metainfo.xml")
        r = subprocess.run([tool("desktop-file-validate", "desktop-file-utils"), desktop],
                           capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        r = subprocess.run([tool("appstreamcli", "appstream"), "validate", "--no-net", "--pedantic", metainfo],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        # No error or warning; the one pedantic remark is the capital letter of the desktop's id.
        self.assertNotRegex(r.stdout, r"(?m)^[EWI]:")

        entry = dict(line.split("=", 1) for line in read(desktop).splitlines() if "=" in line)
        self.assertEqual(entry["Exec"].strip(), "vostral")
        self.assertTrue(os.path.isfile(os.path.join(self.bin, entry["Exec"].strip())))
        self.assertEqual(entry["Icon"].strip(), APP_ID)
        xml = read(metainfo)
        self.assertIn(f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>', xml)
        self.assertIn(f'<release version="{VERSION}"', xml)
        self.assertRegex(xml, r"<image>https://\S+/main-window\.png</image>")
        self.assertIn("<project_license>GPL-3.0-or-later</project_license>", xml)
        self.assertIn("<metadata_license>FSFAP</metadata_license>", xml)

    def test_icon_in_every_usual_size(self):
        icons = os.path.join(self.share, "icons", "hicolor")
        svg = read(os.path.join(icons, "scalable", "apps", f"{APP_ID}.svg"))
        self.assertIn("<svg", svg)
        for size in ICON_SIZES:
            with self.subTest(size=size):
                png = os.path.join(icons, f"{size}x{size}", "apps", f"{APP_ID}.png")
                self.assertEqual(png_size(png), (size, size))

    def test_manual_pages_render_and_name_every_option(self):
        man = tool("man", "man-db")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="0")
        for program in ("vostral", "vostral-zip"):
            with self.subTest(program=program):
                page = os.path.join(self.share, "man", "man1", f"{program}.1.gz")
                r = subprocess.run([man, "--warnings", "-l", page], capture_output=True, text=True, env=env)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                text = re.sub(r".\x08", "", r.stdout)
                self.assertRegex(text, rf"NAME\n\s+{re.escape(program)}\s+-\s+\w")
                self.assertIn(VERSION, text)
                # Every option that --help lists is described, written with plain hyphens.
                usage = self.run_program(program, "--help").stdout
                options = set(re.findall(r"(?m)^  (?:-\w, )?(-[-\w=]+)", usage))
                options |= set(re.findall(r"(?m)^  (-\w),", usage))
                self.assertTrue(options)
                for option in sorted(options):
                    self.assertRegex(text, rf"(?<![\w-]){re.escape(option)}(?![\w-])", option)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vostral-package.")
        cpack = os.path.join(os.path.dirname(CMAKE), "cpack")
        r = subprocess.run([cpack, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                            "-B", cls.tmp], capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError("cpack failed:\n" + r.stdout + r.stderr)
        debs = [f for f in os.listdir(cls.tmp) if f.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError(f"cpack made {debs}")
        cls.deb = os.path.join(cls.tmp, debs[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_name_version_and_architecture(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"vostral_{VERSION}-1_{arch}.deb")
        self.assertEqual((self.field("Package"), self.field("Version"), self.field("Architecture")),
                         ("vostral", f"{VERSION}-1", arch))
        self.assertRegex(self.field("Maintainer"), r"^.+ <[^@\s]+@[^@\s]+>$")
        self.assertEqual(self.field("Section"), "utils")
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 3)
        for line in description:
            self.assertLessEqual(len(line), 80, line)

    def test_dependencies_come_from_the_linked_libraries_and_the_loaded_parts(self):
        depends = [d.strip() for d in self.field("Depends").split(",")]
        names = {re.sub(r"\s*\(.*\)$", "", d) for d in depends}
        # From dpkg-shlibdeps, with the versions the build needs.
        for linked in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6sql6",
                       "libqt6svg6", "libqt6webenginewidgets6", "libdeflate0", "zlib1g"):
            self.assertIn(linked, names)
        self.assertTrue(any(re.fullmatch(r"libqt6widgets6 \(>= [^)]+\)", d) for d in depends), depends)
        # Loaded at run time, not linked.
        self.assertIn("libqt6sql6-sqlite", names)
        self.assertIn("libqt6webenginecore6-bin", names)

    def test_change_log_names_this_version(self):
        r = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.deb], capture_output=True, check=True)
        with tarfile.open(fileobj=io.BytesIO(r.stdout)) as tar:
            log = gzip.decompress(tar.extractfile("./usr/share/doc/vostral/changelog.Debian.gz").read())
        first = log.decode("utf-8").splitlines()[0]
        self.assertEqual(first, f"vostral ({VERSION}-1) unstable; urgency=medium")
        self.assertRegex(log.decode("utf-8"), r"\n -- .+ <\S+@\S+>  \w{3}, \d\d \w{3} \d{4} [\d:]{8} \+0000\n$")

    def package_file(self, path):
        r = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.deb], capture_output=True, check=True)
        with tarfile.open(fileobj=io.BytesIO(r.stdout)) as tar:
            return tar.extractfile(path).read().decode("utf-8")

    def test_copyright_file_is_machine_readable_and_names_the_licence(self):
        text = self.package_file("./usr/share/doc/vostral/copyright")
        paragraphs = []
        for block in (b for b in text.split("\n\n") if b.strip()):
            fields, key = {}, None
            for line in block.splitlines():
                if line.startswith((" ", "\t")):
                    self.assertIsNotNone(key, f"a continuation line with no field: {line!r}")
                    fields[key] += "\n" + line.strip()
                else:
                    key, colon, value = line.partition(":")
                    self.assertTrue(colon, f"not a field: {line!r}")
                    fields[key] = value.strip()
            paragraphs.append(fields)
        header, rest = paragraphs[0], paragraphs[1:]
        self.assertEqual(header["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(header["Upstream-Name"], "Vostral")
        files = [p for p in rest if "Files" in p]
        self.assertEqual((files[0]["Files"], files[0]["License"]), ("*", "GPL-3.0-or-later"))
        # Every licence that a Files paragraph names has its text there or in a paragraph of its own.
        texts = {p["License"].split("\n")[0] for p in rest if "Files" not in p and "\n" in p["License"]}
        for p in files:
            with self.subTest(files=p["Files"]):
                self.assertIn("Copyright", p)
                self.assertTrue("\n" in p["License"] or p["License"] in texts, p["License"])
        self.assertIn("/usr/share/common-licenses/GPL-3", text)

    def test_lintian_finds_no_error_or_warning(self):
        lintian = tool("lintian", "lintian")
        # A first upload into Debian itself closes its "intent to package" bug; a package published by the
        # project has none to close.
        r = subprocess.run([lintian, "--no-cfg", "--fail-on", "error,warning",
                            "--suppress-tags", "initial-upload-closes-no-bugs", self.deb],
                           capture_output=True, text=True, timeout=600)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotRegex(r.stdout, r"(?m)^[EW]:", r.stdout)

    def test_contents_are_the_installed_tree_under_usr(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _, _, _, path = line.split(None, 5)
            if not mode.startswith("d"):
                files[path.removeprefix("./usr/")] = (mode, owner)
        self.assertEqual(set(files), expected_files())
        for path, (mode, owner) in files.items():
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                self.assertEqual(mode, "-rwxr-xr-x" if path.startswith("bin/") else "-rw-r--r--")


if __name__ == "__main__":
    CMAKE, BUILD, VERSION, APP_ID = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main(verbosity=2)
