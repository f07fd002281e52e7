# Debian packages the build uses. mbed TLS, zint and iniparser ship no
# pkg-config or CMake files on Debian 12, so they are found by hand.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
if(POSVANE_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(POSVANE_BENCH AND NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark REQUIRED)
endif()

function(posvane_find_lib target header libname)
  find_path(${target}_INCLUDE_DIR ${header})
  find_library(${target}_LIBRARY NAMES ${libname})
  if(NOT ${target}_INCLUDE_DIR OR NOT ${target}_LIBRARY)
    message(FATAL_ERROR "${target}: ${header} or lib${libname} not found (run scripts/setup)")
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${target}_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${${target}_LIBRARY}")
endfunction()

posvane_find_lib(dep_iniparser iniparser/iniparser.h iniparser)
posvane_find_lib(dep_zint zint.h zint)
posvane_find_lib(dep_mbedcrypto mbedtls/des.h mbedcrypto)
posvane_find_lib(dep_mbedx509 mbedtls/x509_crt.h mbedx509)
posvane_find_lib(dep_mbedtls mbedtls/ssl.h mbedtls)
set_property(TARGET dep_mbedtls APPEND PROPERTY INTERFACE_LINK_LIBRARIES dep_mbedx509 dep_mbedcrypto)

pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET GLOBAL fribidi)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
