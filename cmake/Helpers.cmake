# Adds a sub-folder of the build; a folder named here that does not exist (or
# has no CMakeLists.txt) stops the configuration rather than leaving a piece
# out unseen. A folder is named here when its first work lands.
function(posvane_add_dir dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt does not exist")
  endif()
  add_subdirectory(${dir})
endfunction()

# posvane_test(NAME src1.cpp ... LIBS lib1 lib2 ... [LABELS l1 l2])
# One GoogleTest program; its cases are listed to CTest when the tests run.
# Every test may script and read the simulator (posvane_sim). Label
# "threaded": the program, or a module it tests, starts threads; CI runs the
# programs so labelled under ThreadSanitizer.
function(posvane_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} posvane_sim GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  # A test that starts a program of this build puts POSVANE_RUN_PREFIX before
  # it: the emulator in a cross build, nothing otherwise.
  string(REPLACE ";" " " run_prefix "${CMAKE_CROSSCOMPILING_EMULATOR}")
  target_compile_definitions(${name} PRIVATE POSVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             POSVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                             POSVANE_RUN_PREFIX="${run_prefix} ")
  set(labels gtest ${T_LABELS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES LABELS "${labels}")
  # scripts/run-test-programs runs each program whole: program, working
  # folder, labels and run prefix, one line each (test_programs.txt).
  string(REPLACE ";" "," labels "${labels}")
  set_property(GLOBAL APPEND PROPERTY POSVANE_TEST_PROGRAMS
               "$<TARGET_FILE:${name}>\t${CMAKE_CURRENT_BINARY_DIR}\t${labels}\t${run_prefix}")
endfunction()

# posvane_bench(NAME src.cpp ... LIBS ...)
function(posvane_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  # One main for all: it prints the ratio of each pair declared in bench/ratio.h.
  add_executable(${name} ${B_UNPARSED_ARGUMENTS} ${PROJECT_SOURCE_DIR}/bench/ratio_main.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# posvane_fuzz(NAME harness.cpp LIBS ... [CORPUS dir])
# With POSVANE_FUZZ a libFuzzer program; otherwise the same harness driven by a
# small main that replays the seed corpus, run as an ordinary test.
function(posvane_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "LIBS" ${ARGN})
  if(POSVANE_FUZZ)
    add_executable(${name} ${F_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # scripts/fuzz runs every harness over its seed corpus for a bounded time.
    set_property(GLOBAL APPEND PROPERTY POSVANE_FUZZ_TARGETS "$<TARGET_FILE:${name}> ${F_CORPUS}")
  else()
    add_executable(${name} ${F_UNPARSED_ARGUMENTS} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    if(POSVANE_TESTS AND F_CORPUS)
      add_test(NAME ${name}.replay COMMAND ${name} ${F_CORPUS})
      set_tests_properties(${name}.replay PROPERTIES LABELS fuzz)
    endif()
  endif()
endfunction()

# posvane_folder_library(NAME [INCLUDE dirs...] [LINKS libs...] [EXCLUDE files...])
# A static library of every .cpp/.c file of the calling folder (not recursive)
# but the EXCLUDE ones, so modules land without touching the folder's CMakeLists.
function(posvane_folder_library name)
  cmake_parse_arguments(L "" "" "INCLUDE;LINKS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(x ${L_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(NOT L_INCLUDE)
    set(L_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${L_INCLUDE})
    target_link_libraries(${name} PUBLIC ${L_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${L_INCLUDE})
    target_link_libraries(${name} INTERFACE ${L_LINKS})
  endif()
endfunction()
