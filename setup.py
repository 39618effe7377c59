"""Builds the Python module acip2rtf, and its type stubs, through the project's CMake for the
Python that runs this (pip install --no-build-isolation .): CMake, a C++ compiler, zlib, xxHash
and pybind11 (Debian's cmake, g++, zlib1g-dev, libxxhash-dev, pybind11-dev) build it; setuptools
packs it."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent
VERSION = re.search(r"project\(acip2rtf VERSION ([0-9.]+)",
                    (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")).group(1)


class CMakeBuild(build_ext):
    """Configures the project for the module alone and builds it; the module and the stubs go
    where setuptools packs them from."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}",
                     "-DACIP_BUILD_PYTHON=ON", "-DACIP_BUILD_TESTS=OFF",
                     "-DACIP_BUILD_DESKTOP=OFF", "-DACIP_BUILD_WASM=OFF"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--parallel", jobs, "--target",
                        "acip2rtf_python", "acip2rtf_stubs"], check=True)
        built = build / "python"
        module = next(built.glob("acip2rtf.*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        stubs = pathlib.Path(self.build_lib) / "acip2rtf-stubs"
        stubs.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built / "acip2rtf-stubs" / "__init__.pyi", stubs / "__init__.pyi")


setup(
    version=VERSION,
    ext_modules=[Extension("acip2rtf", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # The module and its stubs are made by CMake; no Python package is looked for in the tree.
    packages=[],
    py_modules=[],
    # setuptools' build folder apart from the project's own build/.
    options={"build": {"build_base": "build-pip"}},
)
