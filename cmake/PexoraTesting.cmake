# px_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
#
# Every test runs in a network namespace of its own (loopback only, see tests/netns-run), so that
# nothing a test sends can reach a real network, and tests that build labs cannot collide.
set(PX_NETNS_RUN ${CMAKE_SOURCE_DIR}/tests/netns-run)

function(px_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # A test's own code needs no full debug information: release builds it only to prove it compiles
  # and runs there, and line tables are enough for the sanitizers' stack traces. The libraries under
  # test keep theirs. Together about a fifth less to compile and link.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g0> $<$<CONFIG:Debug>:-g1>)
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
