# Delivery of the three libraries: `cmake --install` puts each shared library
# (versioned soname), its public header, a pkg-config file and a CMake package
# (find_package(NAME) gives the imported target NAME::NAME) under the prefix.
# Every installed file is relative to the prefix it lands in, so a prefix given
# at install time (cmake --install --prefix) works as well as the configured
# one, and nothing installed points into the build tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(POSVANE_INSTALL_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/install)

# What is installed names no folder of the build machine: file names in
# assertion texts (__FILE__) and in debug information are relative to the
# source folder (or, for generated files, the build folder).
function(posvane_relative_file_names)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                                             -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
  endforeach()
endfunction()

# posvane_install_library(TARGET VERSION x.y.z SOVERSION n HEADER file
#                         DESCRIPTION text [REQUIRES pkg...] [PLATFORM])
# REQUIRES: libraries of this build the target's shared object needs. The
# CMake package looks for their packages; the pkg-config file requires them,
# since the linker must find them to link a program against the target.
# PLATFORM: the target runs on the simulated platform (posvane_sim), which is
# installed beside it; the installed library finds it there (run path
# $ORIGIN, the library's own folder, and nothing else).
function(posvane_install_library target)
  cmake_parse_arguments(I "PLATFORM" "VERSION;SOVERSION;HEADER;DESCRIPTION" "REQUIRES" ${ARGN})
  set_target_properties(${target} PROPERTIES VERSION ${I_VERSION} SOVERSION ${I_SOVERSION}
                                             PUBLIC_HEADER ${I_HEADER})
  if(I_PLATFORM)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN")
  endif()
  install(TARGETS ${target} EXPORT ${target}Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
  install(EXPORT ${target}Targets NAMESPACE ${target}:: DESTINATION ${cmake_dir})

  set(PKG_NAME ${target})
  set(PKG_REQUIRES ${I_REQUIRES})
  configure_package_config_file(${POSVANE_INSTALL_TEMPLATES}/Config.cmake.in
                                ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
                                INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
                                   VERSION ${I_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
          DESTINATION ${cmake_dir})

  # The pkg-config file finds its prefix from where it lies.
  file(RELATIVE_PATH PKG_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" PKG_PREFIX_FROM_PCDIR "${PKG_PREFIX_FROM_PCDIR}")
  set(PKG_VERSION ${I_VERSION})
  set(PKG_DESCRIPTION ${I_DESCRIPTION})
  string(REPLACE ";" " " PKG_REQUIRES_PC "${I_REQUIRES}")
  configure_file(${POSVANE_INSTALL_TEMPLATES}/library.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
