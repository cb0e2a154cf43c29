# Runs at install time: writes the desktop entry for the installed program, whose MimeType makes
# it the handler of the sign-in callback scheme, and registers it as that scheme's default.
# Expects PEXORA_DESKTOP_TEMPLATE, PEXORA_DESKTOP_FILE_NAME, PEXORA_AUTH_CALLBACK_SCHEME and
# PEXORA_REGISTER_SCHEME_HANDLER from the install rule.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(PEXORA_DESKTOP_EXEC "${prefix}/bin/Pexora")
set(applications "$ENV{DESTDIR}${prefix}/share/applications")
set(entry "${applications}/${PEXORA_DESKTOP_FILE_NAME}")
file(MAKE_DIRECTORY "${applications}")
configure_file("${PEXORA_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
message(STATUS "Installing: ${entry}")

# A staged install (DESTDIR) is registered by the package's own hooks, not here.
if(NOT PEXORA_REGISTER_SCHEME_HANDLER OR NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(update_desktop_database update-desktop-database)
if(update_desktop_database)
  execute_process(COMMAND "${update_desktop_database}" -q "${applications}" RESULT_VARIABLE result)
endif()
find_program(xdg_mime xdg-mime)
if(NOT xdg_mime)
  message(WARNING "xdg-mime not found: the sign-in callback scheme is not registered")
  return()
endif()
execute_process(COMMAND "${xdg_mime}" default "${PEXORA_DESKTOP_FILE_NAME}"
                        "x-scheme-handler/${PEXORA_AUTH_CALLBACK_SCHEME}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(WARNING "xdg-mime could not register the sign-in callback scheme (${result})")
else()
  message(STATUS "Registered ${PEXORA_DESKTOP_FILE_NAME} for x-scheme-handler/${PEXORA_AUTH_CALLBACK_SCHEME}")
endif()
