# Install-time step: writes the desktop entry for this install's prefix and
# refreshes the scheme-handler cache and the icon theme's cache when the tools exist
# (not for staged installs, whose caches the packaging builds).
set(applications "${CMAKE_INSTALL_PREFIX}/${SCRYLINE_DATADIR}/applications")
set(entry "$ENV{DESTDIR}${applications}/com.vellmar.Scryline.desktop")
# The program path is one argument of the Exec key. It is quoted only when it holds a
# reserved character (a prefix with spaces still names it): the desktop's generic
# opener takes the first word of Exec as it stands, quotes and all. Inside the quotes
# ", `, $ and \ are escaped, and the key's own string escaping doubles every backslash
# once more; a "%" is written "%%" either way.
set(exec "${CMAKE_INSTALL_PREFIX}/${SCRYLINE_BINDIR}/scryline")
string(REGEX MATCH "[ \t\n\"'\\><~|&;$*?#()`]" reserved "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
if(reserved)
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(SCRYLINE_EXEC "${exec}")
message(STATUS "Installing: ${entry}")
configure_file("${SCRYLINE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(SCRYLINE_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(SCRYLINE_UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${SCRYLINE_UPDATE_DESKTOP_DATABASE}" -q "${applications}")
endif()
# An icon theme folder that keeps a cache hides icons added after it until the cache
# is rebuilt: rebuild it where there is one.
set(hicolor "${CMAKE_INSTALL_PREFIX}/${SCRYLINE_DATADIR}/icons/hicolor")
find_program(SCRYLINE_UPDATE_ICON_CACHE gtk-update-icon-cache)
if(SCRYLINE_UPDATE_ICON_CACHE AND EXISTS "${hicolor}/icon-theme.cache")
  execute_process(COMMAND "${SCRYLINE_UPDATE_ICON_CACHE}" -q -t "${hicolor}")
endif()

# Installed for this user alone (into the user's own data folder): Scryline becomes
# the user's handler of its sign-in callback, so the browser hands the callback to it
# even where another entry claims the scheme. A system-wide install leaves every
# user's choice alone.
set(dataHome "$ENV{XDG_DATA_HOME}")
if(NOT IS_ABSOLUTE "${dataHome}")
  set(dataHome "$ENV{HOME}/.local/share")
endif()
file(REAL_PATH "${dataHome}/applications" userApplications)
file(REAL_PATH "${applications}" installedApplications)
find_program(SCRYLINE_XDG_MIME xdg-mime)
if(SCRYLINE_XDG_MIME AND installedApplications STREQUAL userApplications)
  execute_process(COMMAND "${SCRYLINE_XDG_MIME}" default com.vellmar.Scryline.desktop
    x-scheme-handler/com.vellmar.scryline.oauth RESULT_VARIABLE registered)
  if(registered EQUAL 0)
    message(STATUS "Registered: com.vellmar.Scryline.desktop as this user's handler of com.vellmar.scryline.oauth")
  endif()
endif()
