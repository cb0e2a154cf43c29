# px_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
#
# Every test runs in a network namespace of its own (loopback only, see tests/netns-run), so that
# nothing a test sends can reach a real network, and tests that build labs cannot collide.
set(PX_NETNS_RUN ${CMAKE_SOURCE_DIR}/tests/netns-run)

function(px_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # A test's own code is built cheaply: release builds it to prove that it compiles and runs against
  # the optimised libraries (which keep -O2 and their debug information), so the harness itself
  # needs neither -O2 nor debug information; under the sanitizers line tables are enough for their
  # stack traces. That roughly halves compiling a test in release and cuts a fifth in the other.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g0> $<$<CONFIG:Debug>:-g1>)
  # The headers every test may share (fake items, waits, the screenshot options).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/lab)
  target_compile_definitions(${name} PRIVATE
      PX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${PX_NETNS_RUN} $<TARGET_FILE:${name}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # A home of its own: settings (also Qt's test-mode ~/.qttest) are never shared with another test
  # running at the same time.
  set(T_HOME ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${T_HOME})
  set_tests_properties(${name} PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PX_SOURCE_DIR=${CMAKE_SOURCE_DIR};PX_BINARY_DIR=${CMAKE_BINARY_DIR};HOME=${T_HOME}")
endfunction()
