# ui_test(NAME sources...): a toolkit test program with the shared
# environment; the device calls a test may answer itself are wrapped.
function(ui_test name)
  posvane_test(${name} ${ARGN} ${CMAKE_CURRENT_LIST_DIR}/../support/ui_env.cpp
               LIBS posvane_ui posvane_dmg posvane_mid posvane_config posvane_common platform_first)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
  set(wrapped XuiClearKey dmgBasic_NotSupportPrinter dmgBasic_AllocateMemory dmgBasic_BatteryCheck
      dmgBasic_CheckCharger dmgNet_StartPerDialing dmgCheckSigEthernet WlGetSignal ScrSetIcon dmgPrn_InitPrinter)
  # The Wi-Fi level query comes with the device API's Wi-Fi module.
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/DeviceManager/dmg_wifi.cpp)
    list(APPEND wrapped dmgCheckSigWifi)
    target_compile_definitions(${name} PRIVATE UI_TEST_HAVE_WIFI=1)
  endif()
  foreach(sym ${wrapped})
    target_link_options(${name} PRIVATE -Wl,--wrap=${sym})
  endforeach()
endfunction()
