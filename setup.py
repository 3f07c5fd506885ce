"""Builds the extension boxbed._boxbed with the project's CMake and puts it in
the wheel beside the package's .py files.

BOXBED_CMAKE_BUILD_DIR names a CMake build folder to build the extension in
(one configured already is reused as it is); without it a Release build with
the lab and without the window is made under build/python-wheel.
BOXBED_CMAKE_ARGS adds options to that configure (space-separated)."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
PACKAGE = "src/boxbed/python/boxbed"


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        folder = os.environ.get("BOXBED_CMAKE_BUILD_DIR")
        build = Path(folder) if folder else ROOT / "build" / "python-wheel" / "cmake"
        if not (build / "CMakeCache.txt").exists():
            options = ["-DCMAKE_BUILD_TYPE=Release", "-DBOXBED_WITH_SDL=OFF", "-DBOXBED_BUILD_TESTS=OFF",
                       "-DBOXBED_BUILD_BENCH=OFF", "-DBOXBED_WITH_PYTHON=ON", f"-DPython_EXECUTABLE={sys.executable}"]
            options += os.environ.get("BOXBED_CMAKE_ARGS", "").split()
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            # Its output on standard error: standard output belongs to the
            # tool that called us.
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator, *options], check=True,
                           stdout=sys.stderr)
        subprocess.run(["cmake", "--build", str(build), "--target", "_boxbed"], check=True, stdout=sys.stderr)
        built = sorted((build / "python" / "boxbed").glob("_boxbed*.so"))
        if not built:
            raise RuntimeError(f"no _boxbed*.so in {build / 'python' / 'boxbed'} after the build")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[-1], target)


setup(
    packages=["boxbed"],
    package_dir={"boxbed": PACKAGE},
    ext_modules=[Extension("boxbed._boxbed", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build/python-wheel/setuptools"}},
)
