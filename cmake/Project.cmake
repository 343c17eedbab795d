# Shared build rules of the project's own targets.

# Warnings are errors in our code; the runtime is linked statically so no
# mingw runtime DLL has to be found under Wine.
function(dravu_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
    -Wno-cast-function-type)
  target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()

# dravu_test(NAME SOURCES ... LIBS ...)
# One test executable, run by CTest under Wine. Tests run in parallel: each
# process has a desktop of its own (the launcher) and registry roots of its own
# (the harness's test environment).
function(dravu_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  dravu_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  add_dependencies(dravu_tests ${name})
endfunction()
