# The account screens: the account screen and the sign-in button with its model. They draw with
# Qt Widgets, so they form a library of their own beside the headless account side, which globs
# this folder and must not take them.
set(pexora_account_ui_names PXAccountUiLog SignInWithAppleViewModel SignInWithAppleView PXAccountView)
set(pexora_account_ui_sources)
foreach(name ${pexora_account_ui_names})
  foreach(ext h cpp)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${name}.${ext})
      list(APPEND pexora_account_ui_sources ${CMAKE_CURRENT_LIST_DIR}/${name}.${ext})
    endif()
  endforeach()
endforeach()

if(pexora_account_ui_sources)
  get_target_property(pexora_account_headless pexora_account SOURCES)
  list(REMOVE_ITEM pexora_account_headless ${pexora_account_ui_sources})
  set_property(TARGET pexora_account PROPERTY SOURCES ${pexora_account_headless})

  add_library(pexora_account_ui STATIC ${pexora_account_ui_sources})
  target_link_libraries(pexora_account_ui PUBLIC pexora_account quorix_ui pexora_ui pexora_detail
    Qt6::Core Qt6::Gui Qt6::Widgets)
  target_include_directories(pexora_account_ui PUBLIC ${CMAKE_SOURCE_DIR})
endif()
