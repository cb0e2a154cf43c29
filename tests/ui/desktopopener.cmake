# Handing links to the desktop: a fake xdg-open first on the PATH, or none at all.
px_add_test(tst_DesktopOpener SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_DesktopOpener.cpp LIBS pexora_ui TIMEOUT 180)
