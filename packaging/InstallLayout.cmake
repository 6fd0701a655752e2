# Install-time part of the layout, run by `cmake --install` (and by CPack) with the prefix
# that is being installed to, which is only known then: `--prefix` may differ from the
# configured CMAKE_INSTALL_PREFIX. Expects, set by the caller:
#   QUILLO_SOURCE_DIR, QUILLO_WORK_DIR   packaging/ of the source and of the build tree
#   QUILLO_BINDIR, QUILLO_DATADIR, QUILLO_MANDIR   install folders, relative or absolute
#   QUILLO_VERSION, QUILLO_RELEASE_DATE

function(quillo_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# The program as the start of an Exec line: quoted when it holds a reserved character, then
# escaped as a string value, with % doubled so it is not read as a field code.
function(quillo_exec_argument out path)
  if(path MATCHES "^[A-Za-z0-9_./+-]+$")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "[\t\r\n]" control "${path}")
  if(control)
    message(FATAL_ERROR "The install prefix \"${CMAKE_INSTALL_PREFIX}\" holds a line break or tab, which an Exec line cannot carry.")
  endif()
  set(quoted "${path}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  set(quoted "\"${quoted}\"")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  if(path MATCHES "%")
    # %% is the entry's way to write a %, but GLib looks the program up before it reads
    # %%, and finds no such file: env is found, and runs the program by its real path.
    set(quoted "/usr/bin/env ${quoted}")
  endif()
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# gzip -9n: no name or time stamp, so the same page gives the same bytes.
function(quillo_gzip source target)
  find_program(QUILLO_GZIP gzip REQUIRED)
  execute_process(COMMAND "${QUILLO_GZIP}" -9nc "${source}" OUTPUT_FILE "${target}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed: ${rc}")
  endif()
endfunction()

quillo_full_path(bindir "${QUILLO_BINDIR}")
quillo_full_path(datadir "${QUILLO_DATADIR}")
quillo_full_path(mandir "${QUILLO_MANDIR}")

# Installs into different places may run side by side (tests do): one work folder each.
string(SHA1 stage_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(stage "${QUILLO_WORK_DIR}/install-stage/${stage_key}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")

# The desktop entry starts the program by its full path, so a prefix that is not on PATH
# works from the launcher too.
quillo_exec_argument(QUILLO_EXEC "${bindir}/quillo")
configure_file("${QUILLO_SOURCE_DIR}/org.quillo.Quillo.desktop.in"
  "${stage}/org.quillo.Quillo.desktop" @ONLY)
file(INSTALL "${stage}/org.quillo.Quillo.desktop" DESTINATION "${datadir}/applications")

set(QUILLO_DATADIR "${datadir}")
configure_file("${QUILLO_SOURCE_DIR}/quillo.1" "${stage}/quillo.1" @ONLY)
quillo_gzip("${stage}/quillo.1" "${stage}/quillo.1.gz")
file(INSTALL "${stage}/quillo.1.gz" DESTINATION "${mandir}/man1")

# An install of an earlier version used the short name; its entry and icon would show a
# second Quillo in the menu.
foreach(stale applications/quillo.desktop icons/hicolor/scalable/apps/quillo.svg)
  set(stale_path "$ENV{DESTDIR}${datadir}/${stale}")
  if(NOT EXISTS "${stale_path}" AND NOT IS_SYMLINK "${stale_path}")
    continue()
  endif()
  # Only an entry of Quillo's own goes; the icon name is Quillo's in this theme anyway.
  set(ours TRUE)
  if(stale MATCHES "\\.desktop$" AND EXISTS "${stale_path}")
    file(STRINGS "${stale_path}" ours REGEX "^Name=Quillo$" LIMIT_COUNT 1)
  endif()
  if(ours)
    message(STATUS "Removing the earlier install's: ${stale_path}")
    file(REMOVE "${stale_path}")
  endif()
endforeach()

file(REMOVE_RECURSE "${stage}")
