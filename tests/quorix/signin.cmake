# The account model's sign-out, deletion and sign-in operations.
px_add_test(tst_AccountSignOut SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_AccountSignOut.cpp ${CMAKE_CURRENT_LIST_DIR}/AccountTestSupport.h
            LIBS quorix_account quorix_fake_service TIMEOUT 120)
px_add_test(tst_AccountSignIn SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_AccountSignIn.cpp ${CMAKE_CURRENT_LIST_DIR}/AccountTestSupport.h
            ${CMAKE_CURRENT_LIST_DIR}/FakeWebSignIn.h
            LIBS quorix_account quorix_fake_service TIMEOUT 120)
px_add_test(tst_AccountSupportUpload SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_AccountSupportUpload.cpp
            ${CMAKE_CURRENT_LIST_DIR}/AccountTestSupport.h LIBS quorix_account quorix_fake_service TIMEOUT 120)
px_add_test(tst_AccountNativeSignIn SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_AccountNativeSignIn.cpp
            ${CMAKE_CURRENT_LIST_DIR}/AccountTestSupport.h LIBS quorix_account TIMEOUT 120)
