"""The commands' package installer on a machine where the user is neither root nor
has sudo, as on a fresh Debian whose installer was given a root password: it names
the one line to run as root and stops, before any other step of the command.

usage: python3 tst_install_packages.py SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# What the installer runs besides sudo and apt-get.
TOOLS = ("sh", "dpkg", "dpkg-query", "grep", "id")


class WithoutSudo(unittest.TestCase):
    def setUp(self):
        # Readable by another user: the script and a PATH with every tool but sudo.
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        os.chmod(self.folder, 0o755)
        self.script = shutil.copy(os.path.join(SOURCE, "tools", "install-packages"), self.folder)
        self.bin = os.path.join(self.folder, "bin")
        os.mkdir(self.bin)
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))

    def install(self, *packages):
        # As a user without rights: nobody, when the test runs as root.
        user = [shutil.which("setpriv"), "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if os.geteuid() == 0 else []
        return subprocess.run([*user, os.path.join(self.bin, "sh"), self.script, *packages],
                              env={"PATH": self.bin, "LANG": "C.UTF-8"}, capture_output=True, text=True,
                              timeout=60)

    def test_missing_packages_give_the_line_to_run_as_root(self):
        result = self.install("dpkg", "primi-test-no-such-package", "primi-test-another")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("\n    apt-get update && apt-get install --no-install-recommends"
                      " primi-test-no-such-package primi-test-another\n", result.stderr)
        self.assertNotIn("not found", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_nothing_missing_is_nothing_to_do(self):
        self.assertEqual(self.install("dpkg").returncode, 0)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()
