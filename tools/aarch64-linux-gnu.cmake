# A cross build for arm64 (a Raspberry Pi's 64-bit Debian) on another Debian machine, with
# Debian's cross compilers (crossbuild-essential-arm64) and the arm64 -dev packages installed
# beside the native ones (multiarch; `tools/setup_deps.sh --cross` installs them):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=tools/aarch64-linux-gnu.cmake
# The generators the build runs are built for the build machine (see CMakeLists.txt).
# CTest runs the arm64 tests under qemu-user. Its arm64 libraries are the multiarch ones in
# /usr/lib/aarch64-linux-gnu, with their own loader /lib/ld-linux-aarch64.so.1, so it needs no
# -L sysroot: the cross compiler's /usr/aarch64-linux-gnu holds another build of the C library,
# which would be mixed with the multiarch one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 CACHE STRING "Runs the arm64 programs here")
