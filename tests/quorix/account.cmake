# The account model, its stores and its check-in loop.
set(quorix_account_test_headers ${CMAKE_CURRENT_LIST_DIR}/AccountTestSupport.h)
px_add_test(tst_AccountModel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_AccountModel.cpp ${quorix_account_test_headers}
            LIBS quorix_account TIMEOUT 120)
px_add_test(tst_AccountStores SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_AccountStores.cpp ${quorix_account_test_headers}
            ${CMAKE_CURRENT_LIST_DIR}/FakeKeychain.h LIBS quorix_account)
px_add_test(tst_AccountCheckIn SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_AccountCheckIn.cpp ${quorix_account_test_headers}
            LIBS quorix_account quorix_fake_service TIMEOUT 120)
