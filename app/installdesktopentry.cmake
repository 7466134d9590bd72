# Run by cmake --install (install(SCRIPT), app/CMakeLists.txt): the menu
# entry share/applications/tessaloom.desktop, whose Exec names the installed
# client by its absolute path, as the prefix is only known now. The entry
# names the icon installed beside it by its name, "tessaloom"; the desktop
# finds both where the prefix's share/ is one of its data folders.
get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(_prefix MATCHES "[\r\n]")
    message(FATAL_ERROR "the install prefix holds a line break: ${_prefix}")
endif()
set(_client "${_prefix}/bin/tessaloom")
# Exec quoting of the desktop entry format (as platform/desktopshortcut.cpp):
# inside double quotes ", `, $ and \ get a backslash, then every backslash is
# doubled once more, the value being a string; % is a field code, so %%.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _quoted "${_client}")
string(REPLACE "\\" "\\\\" _quoted "${_quoted}")
string(REPLACE "%" "%%" _quoted "${_quoted}")
set(TESS_DESKTOP_EXEC "\"${_quoted}\"")
# TryExec is a plain string: only the backslash is an escape.
string(REPLACE "\\" "\\\\" TESS_DESKTOP_TRYEXEC "${_client}")

set(_entry "$ENV{DESTDIR}${_prefix}/share/applications/tessaloom.desktop")
message(STATUS "Installing: ${_entry}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/tessaloom.desktop.in" "${_entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_entry}")
