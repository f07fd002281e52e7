# ui_test(NAME sources...): a toolkit test program with the shared
# environment; the device calls a test may answer itself are wrapped.
# Where the support files are, taken when this file is included (inside the
# function the list dir is the caller's).
set(UI_TEST_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})
function(ui_test name)
  # The environment is compiled once, on the first call, for every program.
  if(NOT TARGET ui_test_env)
    add_library(ui_test_env OBJECT ${UI_TEST_SUPPORT_DIR}/ui_env.cpp)
    target_link_libraries(ui_test_env PUBLIC posvane_ui posvane_dmg posvane_mid posvane_config posvane_common
                          platform_first posvane_sim GTest::gtest GTest::gmock Threads::Threads)
    target_include_directories(ui_test_env PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(ui_test_env PRIVATE POSVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    ui_env_wraps(ui_test_env)
  endif()
  posvane_test(${name} ${ARGN} LIBS ui_test_env)
  ui_env_wraps(${name})
endfunction()

# The include folder and the wrapped device calls of the environment, for
# any program built with ui_env.cpp.
function(ui_env_wraps name)
  target_include_directories(${name} PRIVATE ${UI_TEST_SUPPORT_DIR})
  set(wrapped XuiClearKey dmgBasic_NotSupportPrinter dmgBasic_AllocateMemory dmgBasic_BatteryCheck
      dmgBasic_CheckCharger dmgNet_StartPerDialing dmgCheckSigWifi dmgCheckSigEthernet WlGetSignal ScrSetIcon
      dmgPrn_InitPrinter)
  get_target_property(type ${name} TYPE)
  if(NOT type STREQUAL "OBJECT_LIBRARY")
    foreach(sym ${wrapped})
      target_link_options(${name} PRIVATE -Wl,--wrap=${sym})
    endforeach()
  endif()
endfunction()
