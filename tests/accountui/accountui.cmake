# The account screens offscreen: the sign-in button and its model, the account screen, and the
# framework's account-pane sections, each over the real account model with an in-memory keychain.
set(accountui_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(t SignInWithAppleView PXAccountView AccountSections AccountSection)
  if(EXISTS ${accountui_dir}/tst_${t}.cpp)
    px_add_test(tst_${t} SOURCES ${accountui_dir}/tst_${t}.cpp ${accountui_dir}/AccountUiTestSupport.h
                LIBS pexora_account_ui quorix_fake_service TIMEOUT 180)
    target_include_directories(tst_${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/quorix)
  endif()
endforeach()

# The account screen as screenshots, for looking at (under Xvfb or offscreen).
if(EXISTS ${accountui_dir}/accountshots.cpp)
  add_executable(accountshots ${accountui_dir}/accountshots.cpp ${accountui_dir}/AccountUiTestSupport.h)
  target_link_libraries(accountshots PRIVATE pexora_account_ui quorix_fake_service Qt6::Test)
  target_include_directories(accountshots PRIVATE ${CMAKE_SOURCE_DIR}/tests/lab ${CMAKE_SOURCE_DIR}/tests/quorix)
  set_target_properties(accountshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()
