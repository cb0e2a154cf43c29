# The framework's core: identity, tokens and dates, errors, logger, status and versions, wire
# records, links, the authorize-link check and the check-in schedule. Qt Core only; nothing here
# touches the network.
foreach(core_test QuorixIdentity QuorixToken ServiceDate QuorixErrors QuorixLogger ServiceStatus WireRecords
        QuorixLink AppleWebSignIn CheckInSchedule)
  px_add_test(tst_${core_test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_${core_test}.cpp LIBS quorix_core)
endforeach()

# The identity test checks the service origins against the build settings it was built with.
foreach(setting PEXORA_SERVICE_URL PEXORA_SERVICE_STAGING_URL)
  string(REPLACE "\\" "\\\\" escaped "${${setting}}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  target_compile_definitions(tst_QuorixIdentity PRIVATE "PX_${setting}=\"${escaped}\"")
endforeach()
