# Warnings on for every target of the project.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# The test configuration (sanitizers) treats every warning as an error.
option(POSVANE_WERROR "Treat warnings as errors" ${POSVANE_SANITIZE})
if(POSVANE_WERROR)
  add_compile_options(-Werror)
endif()
