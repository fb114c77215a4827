"""Two clones in different folders, built one after the other with no variable set
by hand, give byte-identical programs and Debian packages.

usage: python3 tst_reproducible.py SOURCE_DIR"""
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


class Reproducible(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}

    def test_program_from_two_clones_is_identical(self):
        programs = []
        for folder in ("first", "second/elsewhere"):
            clone = os.path.join(self.directory.name, folder, "primi")
            run(os.path.join(SOURCE, "tools/copy-source"), clone)
            build = os.path.join(clone, "build/test")
            run("cmake", "-S", clone, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                "-DBUILD_TESTING=OFF", env=self.env)
            run("cmake", "--build", build, "--target", "primi", env=self.env)
            programs.append(os.path.join(build, "ui/qt/primi"))
        self.assertTrue(filecmp.cmp(*programs, shallow=False), strings_only_in_one(*programs))

    def test_debian_package_from_two_clones_is_identical(self):
        packages = []
        for folder in ("first", "second"):
            output = os.path.join(self.directory.name, folder)
            run(os.path.join(SOURCE, "tools/package"), output, env=self.env)
            (package,) = glob.glob(os.path.join(output, "primi_*_*.deb"))
            packages.append(package)
        if not filecmp.cmp(*packages, shallow=False):
            self.fail(package_differences(*packages, os.path.join(self.directory.name, "contents")))


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()
