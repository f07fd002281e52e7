# app_test(NAME sources...): a test program of the application shell with the
# toolkit's environment and scripted answers for the toolkit's pages and boxes.
include(${CMAKE_CURRENT_LIST_DIR}/../ui/support/ui_test.cmake)
function(app_test name)
  # The scripted answers are compiled once, on the first call, for every program.
  if(NOT TARGET app_test_fakes)
    add_library(app_test_fakes OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/app_fakes.cpp)
    target_link_libraries(app_test_fakes PUBLIC posvane_app ui_test_env)
    target_include_directories(app_test_fakes PUBLIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    ui_env_wraps(app_test_fakes)
  endif()
  ui_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE app_test_fakes)
  foreach(sym uiDisplayShowMessageWithID uiKeyPadGetPassword uiKeyPadSelectListItem uiKeyPadGetNumeric
              uiKeyPadGetDate uiKeyPadGetTime)
    target_link_options(${name} PRIVATE -Wl,--wrap=${sym})
  endforeach()
endfunction()
