# The install identity and the account singleton, against a Secret Service of their own (a private
# session bus and keyring, see tests/quorix/secret-service-run) inside the test's namespace.
function(px_add_account_secret_service_test name)
  set(PX_NETNS_RUN ${PX_NETNS_RUN} ${CMAKE_SOURCE_DIR}/tests/quorix/secret-service-run)
  px_add_test(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/quorix)
endfunction()

px_add_account_secret_service_test(tst_PXCrypto SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXCrypto.cpp
    ${CMAKE_SOURCE_DIR}/tests/quorix/FakeKeychain.h LIBS pexora_account TIMEOUT 180)
px_add_account_secret_service_test(tst_PXAccount SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXAccount.cpp
    ${CMAKE_SOURCE_DIR}/tests/quorix/FakeKeychain.h LIBS pexora_account TIMEOUT 180)

# The shell's account model over the real one, against the fake HTTPS service.
px_add_test(tst_PXAccountShellModel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXAccountShellModel.cpp
    ${CMAKE_SOURCE_DIR}/tests/quorix/AccountTestSupport.h LIBS pexora_app quorix_fake_service TIMEOUT 180)
target_include_directories(tst_PXAccountShellModel PRIVATE ${CMAKE_SOURCE_DIR}/tests/quorix)
