# The maker's links as build settings.
px_add_test(tst_PXLinks SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXLinks.cpp LIBS pexora_app)
