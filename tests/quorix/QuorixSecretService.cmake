# quorix_add_secret_service_test(<name> <the arguments of px_add_test...>)
#
# Registers a test that runs beside a Secret Service of its own (tests/quorix/secret-service-run: a
# private session bus and gnome-keyring-daemon with an unlocked login collection in a throw-away
# home), inside its network namespace. For every test that keeps things in the keychain; a folder
# other than tests/quorix includes this file before using it.
include_guard(GLOBAL)

function(quorix_add_secret_service_test name)
  # px_add_test starts every test through PX_NETNS_RUN; this function's own copy of it adds the
  # Secret Service start-up after the namespace, for this call alone.
  set(PX_NETNS_RUN ${PX_NETNS_RUN} ${CMAKE_SOURCE_DIR}/tests/quorix/secret-service-run)
  px_add_test(${name} ${ARGN})
endfunction()

# quorix_add_private_bus_test(<name> <the arguments of px_add_test...>)
#
# As above, but no daemon is started: the test starts (and stops) gnome-keyring-daemon itself on
# the private bus, for keyrings in a state of its choosing.
function(quorix_add_private_bus_test name)
  set(PX_NETNS_RUN ${PX_NETNS_RUN} ${CMAKE_SOURCE_DIR}/tests/quorix/secret-service-run --no-unlock)
  px_add_test(${name} ${ARGN})
endfunction()
