"""Two clones in different folders, built one after the other with no variable set
by hand, give byte-identical programs: the Linux program and its Debian package
(against the package that PACKAGE_DIR holds, built alike), or the Windows program
and its installer.

usage: python3 tst_reproducible.py SOURCE_DIR linux PACKAGE_DIR
       python3 tst_reproducible.py SOURCE_DIR windows"""
import filecmp
import glob
import os
import subprocess
import sys
import tempfile
import unittest


def run(*command, **options):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed:\n{result.stdout[-4000:]}")


def strings_only_in_one(first, second):
    """What tells two files apart: the strings that only one of them holds."""
    def strings(path):
        return set(subprocess.run(["strings", "-n", "6", path], capture_output=True, text=True).stdout.split("\n"))
    return sorted(strings(first) ^ strings(second))[:20]


def package_differences(first, second, scratch):
    """The files that differ between two packages, with what tells each apart."""
    trees = []
    for number, package in enumerate((first, second)):
        trees.append(os.path.join(scratch, str(number)))
        run("dpkg-deb", "--raw-extract", package, trees[-1])
    found = {}
    for folder, _, names in os.walk(trees[0]):
        for name in names:
            one = os.path.join(folder, name)
            other = os.path.join(trees[1], os.path.relpath(one, trees[0]))
            if not os.path.exists(other) or not filecmp.cmp(one, other, shallow=False):
                found[os.path.relpath(one, trees[0])] = strings_only_in_one(one, other) if os.path.exists(other) else None
    return found


class Clones(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}

    def assertSameFromTwoClones(self, options, targets, files):
        """Builds the targets in two clones in folders of different depths, and
        compares each of the files the builds make."""
        builds = []
        for folder in ("first", "second/elsewhere"):
            clone = os.path.join(self.directory.name, folder, "primi")
            run(os.path.join(SOURCE, "tools/copy-source"), clone)
            build = os.path.join(clone, "build")
            run("cmake", "-S", clone, "-B", build, "-G", "Ninja", "-DBUILD_TESTING=OFF",
                *(option.format(clone=clone) for option in options), env=self.env)
            run("cmake", "--build", build, "--target", *targets, env=self.env)
            builds.append(build)
        for name in files:
            with self.subTest(file=name):
                first, second = (os.path.join(build, name) for build in builds)
                self.assertTrue(filecmp.cmp(first, second, shallow=False), strings_only_in_one(first, second))


class Linux(Clones):
    def test_program_from_two_clones_is_identical(self):
        self.assertSameFromTwoClones(["-DCMAKE_BUILD_TYPE=RelWithDebInfo"], ["primi"], ["ui/qt/primi"])

    def test_debian_package_built_again_is_identical(self):
        output = os.path.join(self.directory.name, "package")
        run(os.path.join(SOURCE, "tools/package"), output, env=self.env)
        (first,) = glob.glob(os.path.join(PACKAGE_DIR, "primi_*_*.deb"))
        (second,) = glob.glob(os.path.join(output, "primi_*_*.deb"))
        if not filecmp.cmp(first, second, shallow=False):
            self.fail(package_differences(first, second, os.path.join(self.directory.name, "contents")))


class Windows(Clones):
    def test_program_and_installer_from_two_clones_are_identical(self):
        self.assertSameFromTwoClones(
            ["-DCMAKE_TOOLCHAIN_FILE={clone}/cmake/toolchain-i686-w64-mingw32.cmake", "-DCMAKE_BUILD_TYPE=Release",
             f"-DPython3_EXECUTABLE={sys.executable}"],
            ["primi", "installer"], ["ui/win32/primi.exe", "installer/primi-setup.exe"])


if __name__ == "__main__":
    SOURCE, kind = sys.argv.pop(1), sys.argv.pop(1)
    if kind == "linux":
        PACKAGE_DIR = sys.argv.pop(1)
    unittest.main(defaultTest=kind.capitalize())
