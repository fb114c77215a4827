"""The installed program: a staged install checked by the desktop's own validators,
and the Debian package, its fields and contents, installed for real when run as
root, started on a desktop, and removed.

usage: dbus-run-session -- python3 tst_package.py BUILD_DIR"""
import configparser
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from desktop import desktop, find_window

APP_ID = "io.github.primi.TrovaNumeriPrimi"
FILES = [
    "usr/bin/primi",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"usr/share/icons/hicolor/32x32/apps/{APP_ID}.png",
    f"usr/share/icons/hicolor/48x48/apps/{APP_ID}.png",
    "usr/share/doc/primi/LICENSE",
    "usr/share/doc/primi/NOTICE.fonts",
]


def output(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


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
        installed = sorted(os.path.relpath(os.path.join(root, name), self.stage)
                           for root, _, names in os.walk(self.stage) for name in names)
        self.assertEqual(installed, sorted(FILES))

    def test_desktop_entry_is_valid_and_resolves(self):
        entry = self.path(FILES[1])
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        fields = configparser.ConfigParser(interpolation=None)
        fields.optionxform = str
        fields.read(entry)
        desktop_entry = fields["Desktop Entry"]
        self.assertEqual(desktop_entry["Name"], "Trova numeri primi")
        self.assertTrue(os.access(self.path(os.path.join("usr/bin", desktop_entry["Exec"])), os.X_OK))
        icons = glob.glob(self.path(f"usr/share/icons/hicolor/*/apps/{desktop_entry['Icon']}.png"))
        self.assertEqual(len(icons), 2)

    def test_metainfo_is_valid(self):
        result = subprocess.run(["appstreamcli", "validate", "--no-net", self.path(FILES[2])],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)
        problems = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(problems, [])


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.mkdtemp()
        output("cpack", "-G", "DEB", "-B", cls.directory, cwd=BUILD)
        (cls.package,) = glob.glob(os.path.join(cls.directory, "*.deb"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.directory)

    def field(self, name):
        return output("dpkg-deb", "-f", self.package, name).strip()

    def test_fields(self):
        self.assertEqual(self.field("Package"), "primi")
        self.assertEqual(self.field("Section"), "math")
        self.assertIn("<", self.field("Maintainer"))
        self.assertIn("trial division", self.field("Description"))
        depends = self.field("Depends")
        for library in ("libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libstdc++6"):
            self.assertIn(library, depends)

    def test_contents(self):
        listed = [line.split()[-1] for line in output("dpkg-deb", "-c", self.package).splitlines()]
        files = sorted(name[2:] for name in listed if not name.endswith("/"))
        self.assertEqual(files, sorted(FILES))

    @unittest.skipUnless(os.geteuid() == 0, "installing the package needs root")
    def test_installs_starts_and_removes_cleanly(self):
        if subprocess.run(["dpkg-query", "-W", "primi"], capture_output=True).returncode == 0:
            self.skipTest("a package named primi is installed already")
        output("apt-get", "install", "-y", "--no-install-recommends", self.package,
               env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        try:
            with desktop():
                program = subprocess.Popen(["/usr/bin/primi"])
                try:
                    find_window()
                    self.assertIsNone(program.poll())
                finally:
                    program.terminate()
                    program.wait()
        finally:
            output("dpkg", "--purge", "primi")
        for name in FILES:
            self.assertFalse(os.path.exists("/" + name), name)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
