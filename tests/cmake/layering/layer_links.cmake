# Two layers whose links the configuration's check reads. `CASE` names how
# the lower layer links the upper one ("@" stands for it); with DOWNWARD set
# the upper links the lower the same way, which must pass. Copied into the
# build folder as a CMakeLists.txt and configured by the tests beside it.
cmake_minimum_required(VERSION 3.20)
project(layer_links NONE)
include(${LAYERING_CMAKE})
set(link_plain "@")
set(link_link_only "$<LINK_ONLY:@>")
set(link_config "$<$<CONFIG:Debug>:@>")
set(link_build_interface "$<BUILD_INTERFACE:@>")
# A ";" inside the expression: the check reads the list in two pieces.
set(link_list "$<$<BOOL:1>:shared_nn;@>")
add_library(posvane_common INTERFACE)
add_library(posvane_app INTERFACE)
if(DOWNWARD)
  string(REPLACE "@" "posvane_common" link "${link_${CASE}}")
  target_link_libraries(posvane_app INTERFACE "${link}")
else()
  string(REPLACE "@" "posvane_app" link "${link_${CASE}}")
  target_link_libraries(posvane_common INTERFACE "${link}")
endif()
posvane_check_layers()
