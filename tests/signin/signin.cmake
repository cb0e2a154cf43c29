# Sign-in on the desktop: one instance per user and the hand-off of the callback link by a later
# start of the real program, the browser session with its sheet, the anchor reader, and the
# desktop entry that registers the callback scheme.
set(signin_dir ${CMAKE_CURRENT_LIST_DIR})

px_add_test(tst_InstanceChannel SOURCES ${signin_dir}/tst_InstanceChannel.cpp ${signin_dir}/SignInTestSupport.h
  LIBS pexora_app)
target_compile_definitions(tst_InstanceChannel PRIVATE PX_PEXORA_BINARY="$<TARGET_FILE:Pexora>")
add_dependencies(tst_InstanceChannel Pexora)

px_add_test(tst_WebBrowserSession SOURCES ${signin_dir}/tst_WebBrowserSession.cpp ${signin_dir}/SignInTestSupport.h
  LIBS quorix_ui)
target_compile_definitions(tst_WebBrowserSession PRIVATE PX_PEXORA_BINARY="$<TARGET_FILE:Pexora>")
add_dependencies(tst_WebBrowserSession Pexora)

px_add_test(tst_PresentationAnchorReader SOURCES ${signin_dir}/tst_PresentationAnchorReader.cpp LIBS quorix_ui)

px_add_test(tst_DesktopEntry SOURCES ${signin_dir}/tst_DesktopEntry.cpp LIBS Qt6::Core)
target_compile_definitions(tst_DesktopEntry PRIVATE PX_CMAKE_COMMAND="${CMAKE_COMMAND}"
  PX_AUTH_CALLBACK_SCHEME="${PEXORA_AUTH_CALLBACK_SCHEME}")

px_add_test(tst_RefusedCallbackReport SOURCES ${signin_dir}/tst_RefusedCallbackReport.cpp LIBS quorix_account)
