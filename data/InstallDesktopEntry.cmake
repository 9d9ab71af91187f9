# Install-time step: writes the desktop entry for this install's prefix and
# refreshes the scheme-handler cache when the tool exists (not for staged installs,
# whose cache the packaging builds).
set(applications "${CMAKE_INSTALL_PREFIX}/${SCRYLINE_DATADIR}/applications")
set(entry "$ENV{DESTDIR}${applications}/com.vellmar.Scryline.desktop")
set(SCRYLINE_EXEC "${CMAKE_INSTALL_PREFIX}/${SCRYLINE_BINDIR}/scryline")
message(STATUS "Installing: ${entry}")
configure_file("${SCRYLINE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

find_program(SCRYLINE_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(SCRYLINE_UPDATE_DESKTOP_DATABASE AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND "${SCRYLINE_UPDATE_DESKTOP_DATABASE}" -q "${applications}")
endif()
