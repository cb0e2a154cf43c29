# The device layer: keychain items, device identity and network connectivity.

include(${CMAKE_CURRENT_LIST_DIR}/QuorixSecretService.cmake)

# One launch of a program as the keychain and device tests see it (see quorix_device_probe.cpp).
add_executable(quorix_device_probe ${CMAKE_CURRENT_LIST_DIR}/quorix_device_probe.cpp)
target_link_libraries(quorix_device_probe PRIVATE quorix_device)
# The same for the account model's launch restore over the real keychain (see quorix_account_probe.cpp).
add_executable(quorix_account_probe ${CMAKE_CURRENT_LIST_DIR}/quorix_account_probe.cpp
               ${CMAKE_CURRENT_LIST_DIR}/AccountTestSupport.h)
target_link_libraries(quorix_account_probe PRIVATE quorix_account quorix_device)

set(quorix_device_test_headers ${CMAKE_CURRENT_LIST_DIR}/FakeKeychain.h ${CMAKE_CURRENT_LIST_DIR}/DeviceProbe.h)

px_add_test(tst_KeychainItem SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_KeychainItem.cpp ${quorix_device_test_headers}
            LIBS quorix_device)
px_add_test(tst_DeviceIdentity SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_DeviceIdentity.cpp ${quorix_device_test_headers}
            LIBS quorix_device)
px_add_test(tst_NetworkConnectivity SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_NetworkConnectivity.cpp LIBS quorix_device)
px_add_test(tst_NetworkConnectivityLab SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_NetworkConnectivityLab.cpp
            LIBS quorix_device pxtestlab LABELS lab TIMEOUT 180)

quorix_add_secret_service_test(tst_SecretServiceKeychain
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_SecretServiceKeychain.cpp ${quorix_device_test_headers}
    LIBS quorix_device TIMEOUT 180)
px_add_test(tst_KeychainUnusable SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_KeychainUnusable.cpp ${quorix_device_test_headers}
            LIBS quorix_device TIMEOUT 180)
# Prompts answered by gcr's mock prompter, a daemon started in the states each case needs.
quorix_add_private_bus_test(tst_SecretServicePrompts
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_SecretServicePrompts.cpp ${CMAKE_CURRENT_LIST_DIR}/MockPrompter.h
    ${quorix_device_test_headers}
    LIBS quorix_device ${CMAKE_DL_LIBS} TIMEOUT 300)
foreach(t tst_SecretServiceKeychain tst_KeychainUnusable tst_SecretServicePrompts)
  target_compile_definitions(${t} PRIVATE QUORIX_DEVICE_PROBE="$<TARGET_FILE:quorix_device_probe>"
                                           QUORIX_ACCOUNT_PROBE="$<TARGET_FILE:quorix_account_probe>")
  add_dependencies(${t} quorix_device_probe quorix_account_probe)
endforeach()
