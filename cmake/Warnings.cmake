# Warnings on for every target of the project.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# The test configuration (sanitizers) and the release build treat every
# warning as an error: the optimiser's flow analysis finds what a debug build
# does not.
set(posvane_werror_default ${POSVANE_SANITIZE})
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(posvane_werror_default ON)
endif()
option(POSVANE_WERROR "Treat warnings as errors" ${posvane_werror_default})
if(POSVANE_WERROR)
  add_compile_options(-Werror)
endif()
