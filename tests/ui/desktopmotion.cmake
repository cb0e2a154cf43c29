# The desktop's reduce-motion setting: a private session bus with a fake settings portal,
# GNOME's key in a keyfile store, and kdeglobals.
px_add_test(tst_PXDesktopMotion SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXDesktopMotion.cpp LIBS pexora_ui Qt6::DBus)
