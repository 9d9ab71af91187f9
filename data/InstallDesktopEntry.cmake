# Install-time step: writes the desktop entry for this install's prefix and
# refreshes the scheme-handler cache when the tool exists (not for staged installs,
# whose cache the packaging builds).
set(applications "${CMAKE_INSTALL_PREFIX}/${SCRYLINE_DATADIR}/applications")
set(entry "$ENV{DESTDIR}${applications}/com.vellmar.Scryline.desktop")
# The program path is one quoted argument of the Exec key, so that a prefix with
# spaces still names it: inside the quotes ", `, $ and \ are escaped, and the key's
# own string escaping doubles every backslash once more; a "%" is written "%%".
set(exec "${CMAKE_INSTALL_PREFIX}/${SCRYLINE_BINDIR}/scryline")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
string(REPLACE "\"" "\\\\\"" exec "${exec}")
string(REPLACE "`" "\\\\`" exec "${exec}")
string(REPLACE "$" "\\\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(SCRYLINE_EXEC "\"${exec}\"")
message(STATUS "Installing: ${entry}")
configure_file("${SCRYLINE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

find_program(SCRYLINE_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(SCRYLINE_UPDATE_DESKTOP_DATABASE AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND "${SCRYLINE_UPDATE_DESKTOP_DATABASE}" -q "${applications}")
endif()
