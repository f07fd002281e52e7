# app_test(NAME sources...): a test program of the application shell with the
# toolkit's environment and scripted answers for the toolkit's pages and boxes.
include(${CMAKE_CURRENT_LIST_DIR}/../ui/support/ui_test.cmake)
function(app_test name)
  ui_test(${name} ${ARGN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/app_fakes.cpp)
  target_link_libraries(${name} PRIVATE posvane_app)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  foreach(sym uiDisplayShowMessageWithID uiKeyPadGetPassword uiKeyPadSelectListItem uiKeyPadGetNumeric
              uiKeyPadGetDate uiKeyPadGetTime)
    target_link_options(${name} PRIVATE -Wl,--wrap=${sym})
  endforeach()
endfunction()
