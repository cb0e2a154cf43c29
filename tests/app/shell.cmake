# The application shell: entry and windows, root view and screen flow, menus, ready screen,
# update-required overlay, updater, crash reporting.
set(shell_dir ${CMAKE_CURRENT_LIST_DIR})
# The account model's stand-in for the shell's tests.
set(shell_account_stub ${shell_dir}/PXAccountModelStub.cpp ${shell_dir}/PXAccountModelStub.h)

# The main window in its states as screenshots, for looking at (under Xvfb or offscreen).
add_executable(pxappshots ${shell_dir}/pxappshots.cpp ${shell_dir}/PXShellTestSupport.h ${shell_account_stub})
target_link_libraries(pxappshots PRIVATE pexora_app Qt6::Test)
target_include_directories(pxappshots PRIVATE ${CMAKE_SOURCE_DIR}/tests/lab)
set_target_properties(pxappshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

px_add_test(tst_PXUpdateFeed SOURCES ${shell_dir}/tst_PXUpdateFeed.cpp LIBS pexora_app)
px_add_test(tst_PXUpdater SOURCES ${shell_dir}/tst_PXUpdater.cpp ${shell_dir}/PXFeedServer.h LIBS pexora_app)

# A process that starts the crash reporter and then crashes, exits or sends, as told.
add_executable(pxcrashprobe ${shell_dir}/pxcrashprobe.cpp)
target_link_libraries(pxcrashprobe PRIVATE pexora_app)
set_target_properties(pxcrashprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
px_add_test(tst_PXCrashReporter SOURCES ${shell_dir}/tst_PXCrashReporter.cpp ${shell_dir}/PXFeedServer.h
  LIBS pexora_app)
add_dependencies(tst_PXCrashReporter pxcrashprobe)
px_add_test(tst_RootView SOURCES ${shell_dir}/tst_RootView.cpp ${shell_dir}/PXShellTestSupport.h ${shell_account_stub}
  LIBS pexora_app)
px_add_test(tst_PexoraApp SOURCES ${shell_dir}/tst_PexoraApp.cpp ${shell_dir}/PXShellTestSupport.h ${shell_account_stub}
  LIBS pexora_app)
px_add_test(tst_PXReadyView SOURCES ${shell_dir}/tst_PXReadyView.cpp LIBS pexora_app)
