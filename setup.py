"""pip install --no-build-isolation . : builds the Python module tagwerk with
CMake (the library and the module only, no programs or tests) and puts it
into the wheel. Needs cmake, a C++20 compiler and pybind11 (Debian:
pybind11-dev); no package index is asked for anything."""
import os
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        source = os.path.dirname(os.path.abspath(__file__))
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        target = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        subprocess.run(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DTONLEIM_PROGRAMS=OFF", "-DTONLEIM_TESTS=OFF", "-DTONLEIM_INSTALL_LIBRARY=OFF",
                        "-DTONLEIM_PYTHON=ON", "-DTONLEIM_PYTHON_EXECUTABLE=" + sys.executable], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "tagwerk_python", "-j2"], check=True)
        os.makedirs(target, exist_ok=True)
        built = os.path.join(build, "python", os.path.basename(self.get_ext_fullpath(ext.name)))
        self.copy_file(built, self.get_ext_fullpath(ext.name))


def project_version():
    """The one version number, from the top-level CMakeLists.txt."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "CMakeLists.txt")) as f:
        return re.search(r"project\(Tonleim VERSION ([0-9.]+)", f.read()).group(1)


setup(
    name="tagwerk",
    version=project_version(),
    description="ID3v2 tags of MP3 files as typed, lossless frame views",
    ext_modules=[CMakeExtension("tagwerk")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
