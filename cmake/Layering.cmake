# The product's libraries form layers, and each links only what lies below it:
# a link upwards or sideways (and so any cycle) stops the configuration.
# Order, lowest first; a library of shared/, platform/ or src/ missing from
# this list is an error too, so a new one is placed on purpose. Above the platform nothing
# links the simulator core: the product reaches the platform only through the
# headers of platform/first/include and platform/second/include.
set(POSVANE_LAYERS
  shared_nn                                    # shared by the deliverables (shared/)
  platform_font_objects platform_second_objects                               # objects of the simulated platform
  posvane_sim platform_font platform_ctl_host platform_first platform_second   # simulated platform
  posvane_common                               # shared helpers
  posvane_mid                                  # MID device layer
  posvane_config_records                       # records the device API needs
  posvane_dmg                                  # device API
  posvane_ui                                   # toolkit
  posvane_config                               # configuration store
  posvane_iso8583 posvane_transactions         # transactions
  posvane_app)                                 # shell

function(posvane_collect_libraries dir out)
  set(libs)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC|SHARED|OBJECT|INTERFACE)_LIBRARY$")
      list(APPEND libs ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    posvane_collect_libraries(${d} sub)
    list(APPEND libs ${sub})
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

function(posvane_check_layers)
  foreach(top shared platform src)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${top}/CMakeLists.txt)
      posvane_collect_libraries(${PROJECT_SOURCE_DIR}/${top} libs)
      foreach(lib ${libs})
        if(NOT lib IN_LIST POSVANE_LAYERS)
          message(FATAL_ERROR "${lib} (${top}/) has no place in POSVANE_LAYERS (cmake/Layering.cmake)")
        endif()
      endforeach()
    endif()
  endforeach()
  list(FIND POSVANE_LAYERS platform_second platform_top)
  foreach(lib ${POSVANE_LAYERS})
    if(NOT TARGET ${lib})
      continue()
    endif()
    list(FIND POSVANE_LAYERS ${lib} rank)
    get_target_property(type ${lib} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${lib} LINK_LIBRARIES)
    endif()
    get_target_property(ilinks ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(item ${links} ${ilinks})
      # A generator expression ($<LINK_ONLY:...>, $<$<CONFIG:...>:...>, or a
      # piece of one that a ";" inside it split off) may name a library in
      # any of its words: every word counts as a link.
      set(names "${item}")
      if(item MATCHES "[$<>]")
        string(REGEX MATCHALL "[A-Za-z0-9_.+-]+" names "${item}")
      endif()
      foreach(name ${names})
        if(name STREQUAL "posvane_sim" AND rank GREATER platform_top)
          message(FATAL_ERROR "${lib} links the simulator; the product reaches the platform only through its headers")
        endif()
        list(FIND POSVANE_LAYERS "${name}" name_rank)
        if(name_rank GREATER_EQUAL rank)
          message(FATAL_ERROR "${lib} links ${name}, which does not lie below it (cmake/Layering.cmake)")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# The link graph above cannot see a call that a library leaves undefined for
# a higher one to fill in at link time. Once the libraries are built, their
# symbols are checked too: every symbol a library uses that the layers define
# must be defined by that library or one below it. A failure stops the build.
function(posvane_check_layer_symbols)
  set(args)
  set(deps)
  foreach(lib ${POSVANE_LAYERS})
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(type ${lib} TYPE)
    if(type MATCHES "^(STATIC|SHARED)_LIBRARY$")
      list(APPEND args "${lib}=$<TARGET_FILE:${lib}>")
      list(APPEND deps ${lib})
    endif()
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layer_symbols.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/layer_symbols.sh ${CMAKE_NM} ${stamp} ${args}
    DEPENDS ${deps} ${PROJECT_SOURCE_DIR}/cmake/layer_symbols.sh
    COMMENT "Checking that every call between the layers runs downward"
    VERBATIM)
  add_custom_target(posvane_layer_symbols ALL DEPENDS ${stamp})
endfunction()
