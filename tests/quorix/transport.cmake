# The service client's transport, pipeline, endpoints and diagnostics upload, against the fake
# HTTPS service on loopback.
px_add_test(tst_NetworkTransport SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_NetworkTransport.cpp
            LIBS quorix_transport quorix_fake_service TIMEOUT 120)
px_add_test(tst_QuorixClient SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_QuorixClient.cpp
            LIBS quorix_transport quorix_fake_service TIMEOUT 180)
px_add_test(tst_DiagnosticDescription SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_DiagnosticDescription.cpp
            LIBS quorix_diagnostics)
