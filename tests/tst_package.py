"""The installed program: a staged install checked by the desktop's own validators
and a software centre's catalogue builder, and the Debian package built as the
archive would build it (in PACKAGE_DIR, by tools/package), checked by lintian,
installed for real when run as root, its autopkgtests run against it, started on a
desktop, and removed.

usage: dbus-run-session -- python3 tst_package.py SOURCE_DIR BUILD_DIR PACKAGE_DIR"""
import configparser
import glob
import gzip
import os
import platform
import re
import shutil
import struct
import subprocess
import sys
import sysconfig
import tempfile
import unittest
import zlib

import hardening
from desktop import desktop, find_window

APP_ID = "io.github.primi.TrovaNumeriPrimi"
ICON_SIZES = (32, 48, 64, 128)
PROGRAM = "usr/bin/primi"
QT_CORE = f"/usr/lib/{sysconfig.get_config_var('MULTIARCH')}/libQt6Core.so.6"
DESKTOP_ENTRY = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
ICONS = [f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES]
FILES = [PROGRAM, DESKTOP_ENTRY, METAINFO, *ICONS, "usr/share/doc/primi/NOTICE.fonts"]
INSTALLED = FILES + ["usr/share/doc/primi/LICENSE", "usr/share/man/man1/primi.1"]
# The package carries the licences in Debian's copyright file, and compresses its documents.
PACKAGED = FILES + ["usr/share/doc/primi/copyright", "usr/share/doc/primi/changelog.gz",
                    "usr/share/man/man1/primi.1.gz"]
# Lintian tags kept on purpose: the LGPL paragraph is for the font that the build
# embeds from fonts-wine, which no file of the source carries.
# Debian 13's lintian runs AppStream's validator over the metainfo and takes any of
# its warnings for a failure: the homepage it misses (see KEPT_METAINFO_TAGS, which
# the metainfo test holds the validator's report to).
KEPT_LINTIAN_TAGS = {"I: primi source: unused-license-paragraph-in-dep5-copyright",
                     "W: primi: appstream-metadata-validation-failed"}
# What AppStream's validators of Debian 12 (0.16) and 13 (1.0) say of the metainfo
# on purpose: the reverse-DNS id keeps the launcher's capitals; the developer is
# named in both the old tag, which 0.16 reads, and the new one, which 1.0 reads
# and 0.16 does not know; and the project has no homepage yet.
KEPT_METAINFO_TAGS = {"cid-contains-uppercase-letter", "unknown-tag", "developer-name-tag-deprecated",
                      "url-homepage-missing"}


def output(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def files_under(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, names in os.walk(root) for name in names)


def search_limit():
    """How far the search goes, as the build read it from the search."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        return re.search(r"^PRIMI_SEARCH_LIMIT:INTERNAL=(\d+)$", cache.read(), re.MULTILINE)[1]


def png_pixels(path):
    """The rows of RGBA pixels of a PNG as the build writes them: 8-bit RGBA, unfiltered."""
    with open(path, "rb") as png:
        data = png.read()
    width, height = struct.unpack(">II", data[16:24])
    chunks, position = b"", 8
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        if kind == b"IDAT":
            chunks += data[position + 8:position + 8 + length]
        position += 12 + length
    raw = zlib.decompress(chunks)
    stride = 1 + 4 * width
    assert all(raw[y * stride] == 0 for y in range(height)), "unfiltered rows"
    return [[raw[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x] for x in range(width)] for y in range(height)]


class StagedInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stage = tempfile.mkdtemp()
        output("cmake", "--install", BUILD, "--prefix", "/usr", env=dict(os.environ, DESTDIR=cls.stage))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stage)

    def path(self, relative):
        return os.path.join(self.stage, relative)

    def test_installs_exactly_the_program_and_its_desktop_files(self):
        self.assertEqual(files_under(self.stage), sorted(INSTALLED))

    def test_desktop_entry_is_valid_and_resolves(self):
        entry = self.path(DESKTOP_ENTRY)
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        fields = configparser.ConfigParser(interpolation=None)
        fields.optionxform = str
        fields.read(entry)
        desktop_entry = fields["Desktop Entry"]
        self.assertEqual(desktop_entry["Name"], "Trova numeri primi")
        self.assertTrue(os.access(self.path(os.path.join("usr/bin", desktop_entry["Exec"])), os.X_OK))
        icons = glob.glob(self.path(f"usr/share/icons/hicolor/*/apps/{desktop_entry['Icon']}.png"))
        self.assertEqual(len(icons), len(ICON_SIZES))

    def test_metainfo_is_valid(self):
        result = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", self.path(METAINFO)],
                                capture_output=True, text=True)
        tags = {match[1] for match in re.finditer(r"^[EWIP]: [^:]+:[^:]+: (\S+)", result.stdout, re.MULTILINE)}
        self.assertEqual(tags - KEPT_METAINFO_TAGS, set(), result.stdout)
        self.assertNotRegex(result.stdout, r"(?m)^E:", result.stdout)

    def test_manual_and_metainfo_name_how_far_the_search_goes(self):
        for text in ("usr/share/man/man1/primi.1", METAINFO):
            with self.subTest(text=text):
                content = open(self.path(text)).read()
                self.assertIn(f"up to {search_limit()}", content)
                self.assertNotIn("@", content)

    def test_icons_have_their_sizes_and_the_large_ones_enlarge_the_small_picture(self):
        small = png_pixels(self.path(ICONS[0]))
        for size, icon in zip(ICON_SIZES, ICONS):
            with self.subTest(size=size):
                pixels = png_pixels(self.path(icon))
                self.assertEqual((len(pixels[0]), len(pixels)), (size, size))
                if size % 32 == 0:
                    factor = size // 32
                    self.assertEqual(pixels, [[small[y // factor][x // factor] for x in range(size)]
                                              for y in range(size)])

    def test_software_centre_catalogue_takes_the_program(self):
        with tempfile.TemporaryDirectory() as result:
            report = subprocess.run(["appstreamcli", "compose", "--no-net", "--print-report=full",
                                     f"--result-root={result}", "--origin=primi", self.stage],
                                    capture_output=True, text=True)
            self.assertEqual(report.returncode, 0, report.stdout + report.stderr)
            (catalogue,) = glob.glob(os.path.join(result, "usr/share/swcatalog/xml/*.xml.gz"))
            component = gzip.open(catalogue, "rt").read()
            for size in (64, 128):
                self.assertIn(f'width="{size}" height="{size}"', component)
                self.assertTrue(glob.glob(os.path.join(result, f"usr/share/swcatalog/icons/*/{size}x{size}/*.png")))
            self.assertRegex(component, r'<release [^>]*version="1\.0\.0"')


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = PACKAGE_DIR
        (cls.package,) = glob.glob(os.path.join(cls.directory, "primi_*_*.deb"))
        cls.contents = tempfile.mkdtemp()
        output("dpkg-deb", "-x", cls.package, cls.contents)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.contents)

    def field(self, name):
        return output("dpkg-deb", "-f", self.package, name).strip()

    def test_fields(self):
        self.assertEqual(self.field("Package"), "primi")
        release = platform.freedesktop_os_release().get("VERSION_ID")
        self.assertEqual(self.field("Version"), "1.0.0" + (f"~deb{release}u1" if release else ""))
        self.assertEqual(self.field("Section"), "math")
        self.assertEqual(self.field("Recommends"), "qt6-wayland")
        depends = self.field("Depends")
        for library in ("libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libstdc++6", "fonts-dejavu-core"):
            self.assertIn(library, depends)
        # A program that uses Qt's private API depends on exactly the Qt it was built with.
        qt_version = re.search(r"\.so\.(\d+\.\d+\.\d+)$", os.path.realpath(QT_CORE))[1]
        exact_qt = rf"(^|, )qt6-base(-private)?-abi \(= {re.escape(qt_version)}\)(,|$)"
        with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
            private_api = "PRIMI_QT_PRIVATE_API:INTERNAL=ON\n" in cache.read()
        (self.assertRegex if private_api else self.assertNotRegex)(depends, exact_qt)
        description = self.field("Description").splitlines()
        self.assertEqual(description[0], f"find the prime numbers up to {search_limit()} at the press of a button")
        self.assertIn(f"up to {search_limit()} by trial division", " ".join(description))
        self.assertEqual([line for line in description if len(line) > 80], [])

    def test_contents_are_compressed_with_xz(self):
        self.assertEqual(files_under(self.contents), sorted(PACKAGED))
        self.assertIn("data.tar.xz", output("ar", "t", self.package).split())

    def test_lintian_finds_no_error_nor_warning(self):
        changes = glob.glob(os.path.join(self.directory, "*.changes"))
        report = subprocess.run(["lintian", "--pedantic", "--info", "--display-experimental", *changes],
                                capture_output=True, text=True)
        tags = {" ".join(line.split()[:3]) for line in report.stdout.splitlines() if re.match(r"[EWIPX]: ", line)}
        self.assertEqual(tags - KEPT_LINTIAN_TAGS, set(), report.stdout)

    def test_program_is_hardened_and_has_no_run_path(self):
        program = os.path.join(self.contents, PROGRAM)
        report = hardening.check(program)
        self.assertEqual(report.returncode, 0, report.stdout)
        self.assertNotRegex(output("readelf", "--dynamic", program), r"R(UN)?PATH")

    def install(self):
        if subprocess.run(["dpkg-query", "-W", "primi"], capture_output=True).returncode == 0:
            self.skipTest("a package named primi is installed already")
        # Another apt run on the machine (a timer's, say) holds the lock for a while.
        output("apt-get", "-o", "DPkg::Lock::Timeout=600", "install", "-y", "--no-install-recommends", self.package,
               env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.addCleanup(self.purge)

    def purge(self):
        output("dpkg", "--purge", "primi")
        for name in PACKAGED:
            self.assertFalse(os.path.exists("/" + name), name)

    @unittest.skipUnless(os.geteuid() == 0, "installing the package needs root")
    def test_installs_starts_and_removes_cleanly(self):
        self.install()
        with desktop():
            program = subprocess.Popen(["/usr/bin/" + os.path.basename(PROGRAM)])
            try:
                find_window()
                self.assertIsNone(program.poll())
            finally:
                program.terminate()
                program.wait()

    @unittest.skipUnless(os.geteuid() == 0, "autopkgtest installs the package, which needs root")
    def test_autopkgtests_pass_against_the_installed_package(self):
        self.install()
        with tempfile.TemporaryDirectory() as results:
            report = subprocess.run(["autopkgtest", "--output-dir", os.path.join(results, "out"), self.package,
                                     SOURCE, "--", "null"], capture_output=True, text=True, timeout=900)
            self.assertEqual(report.returncode, 0, report.stdout + report.stderr[-4000:])
            summary = open(os.path.join(results, "out", "summary")).read().split("\n")
        self.assertEqual(sorted(line.split()[:2] for line in summary if line),
                         [["wayland", "PASS"], ["window-session", "PASS"]])


if __name__ == "__main__":
    SOURCE, BUILD, PACKAGE_DIR = sys.argv.pop(1), sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
