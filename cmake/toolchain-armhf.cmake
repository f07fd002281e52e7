# Cross build for the terminals' 32-bit ARM Linux (hard float), with the
# test programs run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(triple arm-linux-gnueabihf)

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
# The armhf C library is installed through multiarch (libc6:armhf), so the
# loader and libraries are found from / ; the cross toolchain's own copy under
# /usr/${triple} can lag behind it and must not be mixed in.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)

# Debian's multiarch libraries, plus a private folder for packages that are
# not co-installable with the host's (zint), unpacked by scripts/setup-armhf.
set(POSVANE_ARMHF_PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../build/armhf-sysroot" CACHE PATH "unpacked armhf packages")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${POSVANE_ARMHF_PRIVATE})
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
list(APPEND CMAKE_LIBRARY_PATH /usr/lib/${triple} ${POSVANE_ARMHF_PRIVATE}/usr/lib)
list(APPEND CMAKE_INCLUDE_PATH ${POSVANE_ARMHF_PRIVATE}/usr/include)

set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${triple}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Large-file interfaces: without them readdir and stat fail with EOVERFLOW on
# file systems with 64-bit inode numbers or directory offsets.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
