# The web sign-in end to end: the account model against the fake HTTPS service, the real browser
# session on the instance channel, and the callback link handed over by a later start of the program;
# the account is kept in a private Secret Service and restored by the next launch.
include(${CMAKE_SOURCE_DIR}/tests/quorix/QuorixSecretService.cmake)
quorix_add_secret_service_test(tst_WebSignInEndToEnd SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_WebSignInEndToEnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignInTestSupport.h ${CMAKE_SOURCE_DIR}/tests/quorix/FakeWebSignIn.h
  LIBS quorix_account quorix_ui quorix_fake_service TIMEOUT 120)
target_compile_definitions(tst_WebSignInEndToEnd PRIVATE PX_PEXORA_BINARY="$<TARGET_FILE:Pexora>")
add_dependencies(tst_WebSignInEndToEnd Pexora)
