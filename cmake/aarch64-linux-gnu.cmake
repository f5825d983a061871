# Cross build for 64-bit ARM Linux with Debian's cross compiler and multiarch arm64 packages
# (libraries in /usr/lib/aarch64-linux-gnu, shared headers in /usr/include). Programs built with it
# run here under qemu-user; CMake and ctest go through the emulator by themselves.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Only the arm64 libraries and pkg-config files; header-only packages come from /usr/include.
# STARLANE_ARM64_PKGCONFIG names a folder searched first (a Bullet built here, see scripts/test-arm64).
# try_compile reads this file again in the same process, so it must see that folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STARLANE_ARM64_PKGCONFIG)
set(_starlane_pc "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
if(STARLANE_ARM64_PKGCONFIG)
  set(_starlane_pc "${STARLANE_ARM64_PKGCONFIG}:${_starlane_pc}")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${_starlane_pc}")
set(ENV{PKG_CONFIG_PATH} "")

# The programs run on the arm64 loader and C library of the multiarch packages (libc6:arm64), the
# ones their other libraries come from: the cross compiler's own copy in /usr/aarch64-linux-gnu can
# be an older glibc, and a loader of one version with libc.so of another hangs fork() and threads.
find_program(STARLANE_QEMU_AARCH64 qemu-aarch64)
if(STARLANE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${STARLANE_QEMU_AARCH64};-L;/")
endif()
