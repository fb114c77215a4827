"""Configuring the build on machines unlike the developer's: another python3 first on
the PATH (as a version manager puts it), no way to prepare the form's font, and a
cross compiler whose unsuffixed name points at the other thread model.

usage: python3 tst_configure.py SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest


class Configure(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        # A python3 that sees no Debian modules, fontTools among them.
        self.bare_python = os.path.join(self.directory.name, "bin", "python3")
        os.mkdir(os.path.dirname(self.bare_python))
        with open(self.bare_python, "w") as script:
            script.write('#!/bin/sh\nexec /usr/bin/python3 -S "$@"\n')
        os.chmod(self.bare_python, 0o755)

    def configure(self, *options, path=os.environ["PATH"]):
        build = os.path.join(self.directory.name, "build")
        result = subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", "-DBUILD_TESTING=OFF", *options],
                                env=dict(os.environ, PATH=path), capture_output=True, text=True)
        return result, build

    def test_debian_interpreter_prepares_the_font_whatever_python3_comes_first(self):
        result, build = self.configure(path=os.path.dirname(self.bare_python) + os.pathsep + os.environ["PATH"])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            self.assertIn("Python3_EXECUTABLE:FILEPATH=/usr/bin/python3\n", cache.read())
        with open(os.path.join(build, "build.ninja")) as rules:
            self.assertIn("split-font-strikes.py", rules.read())

    def test_without_the_font_tools_configuring_stops_unless_the_scalable_font_is_chosen(self):
        result, _ = self.configure(f"-DPython3_EXECUTABLE={self.bare_python}")
        self.assertNotEqual(result.returncode, 0)
        message = " ".join(result.stderr.split())
        for name in ("fonts-wine", "python3-fonttools", "-DPRIMI_SCALABLE_FONT=ON"):
            self.assertIn(name, message)

        result, build = self.configure(f"-DPython3_EXECUTABLE={self.bare_python}", "-DPRIMI_SCALABLE_FONT=ON")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(build, "build.ninja")) as rules:
            self.assertNotIn("split-font-strikes.py", rules.read())

    @unittest.skipUnless(shutil.which("i686-w64-mingw32-g++-win32"), "needs mingw-w64's win32 compilers")
    def test_windows_build_names_its_compilers_whatever_the_machine_chose(self):
        # The unsuffixed names are Debian alternatives; here they lead to compilers that refuse to work.
        chosen = os.path.dirname(self.bare_python)
        for name in ("i686-w64-mingw32-gcc", "i686-w64-mingw32-g++"):
            with open(os.path.join(chosen, name), "w") as script:
                script.write("#!/bin/sh\nexit 1\n")
            os.chmod(os.path.join(chosen, name), 0o755)
        toolchain = os.path.join(SOURCE, "cmake", "toolchain-i686-w64-mingw32.cmake")
        result, _ = self.configure(f"-DCMAKE_TOOLCHAIN_FILE={toolchain}", "-DPython3_EXECUTABLE=/usr/bin/python3",
                                   path=chosen + os.pathsep + os.environ["PATH"])
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()
