# cmake -DROOT=<tree> -P checkmap.cmake
#
# Checks that the map names only what exists: every path written in back
# quotes, and every relative link target, in ROOT/ARCHITECTURE.md and in
# every NOTES.md of the tree (build*/, hidden folders and tests/data/, the
# checks' own sample trees, left out).
#
# What counts as a path (tests/NOTES.md says the same):
# - a back-quoted span without spaces, brackets, quotes or any of < > = , |
#   that does not start with '/' (a service route such as `/admin/addzgy`)
#   or '-' (an option), and that contains a '/' or ends in a file extension
#   of the tree (.h .cpp .c .cmake .md .txt .sh .py .qrc .json .png .svg
#   .desktop .in); a ":<line>" at its end is ignored;
# - it exists when it names a file or folder from the tree's root, from
#   the folder of the file that writes it, or from the last back-quoted
#   folder (a path ending in '/') written before it in the same paragraph,
#   list item or table row ("in `common/` (`zgytable.h`)"); a span with '*'
#   or '?' is a pattern and must match at least one entry the same way;
# - a span with <...> is a template (`tests/tst_faultsweep_<area>/`) and is
#   not checked: paths of a build or installed tree are written that way
#   (`<prefix>/lib/tessaloom/`);
# - a markdown link [text](target) with a relative target must exist from
#   the folder of the file that writes it.
# ARCHITECTURE.md itself has at most MAX_LINES lines (300).
# Each problem is one line "file:line: what"; the run fails if there is any.

cmake_minimum_required(VERSION 3.16)
if(NOT ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P checkmap.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The map's files.
set(_files "")
if(EXISTS "${ROOT}/ARCHITECTURE.md")
    list(APPEND _files ARCHITECTURE.md)
else()
    message(FATAL_ERROR "${ROOT}/ARCHITECTURE.md: missing")
endif()
file(GLOB_RECURSE _notes RELATIVE "${ROOT}" "${ROOT}/*NOTES.md")
list(SORT _notes)
foreach(_n IN LISTS _notes)
    get_filename_component(_name "${_n}" NAME)
    if(NOT _name STREQUAL "NOTES.md" OR _n MATCHES "^build[^/]*/" OR _n MATCHES "(^|/)\\."
            OR _n MATCHES "^tests/data/")
        continue()
    endif()
    list(APPEND _files "${_n}")
endforeach()

# Characters that would split or join the list of lines are kept aside.
string(ASCII 1 _semi)
string(ASCII 2 _lbr)
string(ASCII 3 _rbr)
string(ASCII 4 _bsl)
macro(_restore var)
    string(REPLACE "${_semi}" ";" ${var} "${${var}}")
    string(REPLACE "${_lbr}" "[" ${var} "${${var}}")
    string(REPLACE "${_rbr}" "]" ${var} "${${var}}")
    string(REPLACE "${_bsl}" "\\" ${var} "${${var}}")
endmacro()

set(_extensions "h|cpp|c|cmake|md|txt|sh|py|qrc|json|png|svg|desktop|in")
set(_problems "")
set(_checked 0)

# The tree-relative entry rel names, looked up from ROOT, ROOT/dir and
# ROOT/ctx (globs must match one), or empty.
function(_find out rel dir ctx)
    set(_bases "")
    foreach(_d "" "${dir}" "${ctx}")
        if(_d STREQUAL "")
            list(APPEND _bases ".")
        else()
            string(REGEX REPLACE "/$" "" _d "${_d}")
            list(APPEND _bases "${_d}")
        endif()
    endforeach()
    string(REGEX REPLACE "/$" "" _p "${rel}")
    foreach(_b IN LISTS _bases)
        if(_b STREQUAL ".")
            set(_r "${_p}")
        else()
            set(_r "${_b}/${_p}")
        endif()
        if(_p MATCHES "[*?]")
            file(GLOB _hits LIST_DIRECTORIES true "${ROOT}/${_r}")
            if(_hits)
                set(${out} "${_r}" PARENT_SCOPE)
                return()
            endif()
        elseif(EXISTS "${ROOT}/${_r}")
            set(${out} "${_r}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

foreach(_f IN LISTS _files)
    get_filename_component(_dir "${_f}" DIRECTORY)
    file(READ "${ROOT}/${_f}" _text)
    string(REPLACE "\\" "${_bsl}" _text "${_text}")
    string(REPLACE ";" "${_semi}" _text "${_text}")
    string(REPLACE "[" "${_lbr}" _text "${_text}")
    string(REPLACE "]" "${_rbr}" _text "${_text}")
    string(REPLACE "\n" ";" _lines "${_text}")
    set(_n 0)
    set(_open FALSE)
    set(_fence FALSE)
    set(_ctx "")
    foreach(_line IN LISTS _lines)
        math(EXPR _n "${_n} + 1")
        if(_line MATCHES "^ *```")
            if(_fence)
                set(_fence FALSE)
            else()
                set(_fence TRUE)
            endif()
            continue()
        endif()
        if(_fence)
            continue()
        endif()
        # A blank line, a list item, a table row or a heading starts a new
        # context for bare names.
        if(_line MATCHES "^[ \t]*$" OR _line MATCHES "^ *([-*+]|[0-9]+\\.) " OR _line MATCHES "^ *[|#]")
            set(_ctx "")
        endif()
        # A span left open on an earlier line ends at this line's first
        # back quote; it held a line break, so it is no path.
        if(_open)
            string(FIND "${_line}" "`" _at)
            if(_at LESS 0)
                continue()
            endif()
            math(EXPR _at "${_at} + 1")
            string(SUBSTRING "${_line}" ${_at} -1 _line)
            set(_open FALSE)
        endif()
        string(REGEX MATCHALL "`[^`]+`" _spans "${_line}")
        string(REGEX REPLACE "`[^`]+`" "" _rest "${_line}")
        string(REGEX REPLACE "[^`]" "" _ticks "${_rest}")
        string(LENGTH "${_ticks}" _nticks)
        math(EXPR _odd "${_nticks} % 2")
        if(_odd)
            set(_open TRUE)
        endif()
        foreach(_s IN LISTS _spans)
            string(REGEX REPLACE "^`(.*)`$" "\\1" _s "${_s}")
            _restore(_s)
            if(_s MATCHES "[ \t<>=,|\"'(){}]" OR _s MATCHES "^[/~-]" OR _s MATCHES "[][]")
                continue()
            endif()
            string(REGEX REPLACE ":[0-9]+$" "" _p "${_s}")
            if(NOT _p MATCHES "/" AND NOT _p MATCHES "\\.(${_extensions})$")
                continue()
            endif()
            math(EXPR _checked "${_checked} + 1")
            _find(_found "${_p}" "${_dir}" "${_ctx}")
            if(_found AND _s MATCHES "/$" AND NOT _s MATCHES "[*?]")
                set(_ctx "${_found}")
            endif()
            if(NOT _found)
                if(_dir STREQUAL "")
                    list(APPEND _problems "${_f}:${_n}: `${_s}` names nothing in the tree")
                else()
                    list(APPEND _problems
                        "${_f}:${_n}: `${_s}` names nothing from the tree's root nor from ${_dir}/")
                endif()
            endif()
        endforeach()
        # Links to other files of the tree, outside back quotes.
        string(REGEX MATCHALL "${_rbr}\\([^) ]+\\)" _links "${_rest}")
        foreach(_l IN LISTS _links)
            string(REGEX REPLACE "^${_rbr}\\((.*)\\)$" "\\1" _t "${_l}")
            _restore(_t)
            if(_t MATCHES "^[a-z]+:" OR _t MATCHES "^#")
                continue()
            endif()
            string(REGEX REPLACE "#.*$" "" _t "${_t}")
            math(EXPR _checked "${_checked} + 1")
            if(_dir STREQUAL "")
                set(_target "${ROOT}/${_t}")
            else()
                set(_target "${ROOT}/${_dir}/${_t}")
            endif()
            if(NOT EXISTS "${_target}")
                list(APPEND _problems "${_f}:${_n}: link (${_t}) leads nowhere from ${_f}")
            endif()
        endforeach()
    endforeach()
endforeach()

# The map is read in one sitting: ARCHITECTURE.md stays within MAX_LINES
# (300); what is true of one folder goes to its NOTES.md.
if(NOT DEFINED MAX_LINES)
    set(MAX_LINES 300)
endif()
file(READ "${ROOT}/ARCHITECTURE.md" _mapText)
string(REGEX MATCHALL "\n" _mapBreaks "${_mapText}")
list(LENGTH _mapBreaks _mapCount)
if(_mapCount GREATER MAX_LINES)
    math(EXPR _first "${MAX_LINES} + 1")
    list(APPEND _problems
        "ARCHITECTURE.md:${_first}: the map has ${_mapCount} lines, more than ${MAX_LINES}: move detail to a NOTES.md")
endif()

list(LENGTH _problems _count)
list(LENGTH _files _nfiles)
if(_count GREATER 0)
    foreach(_p IN LISTS _problems)
        message("${_p}")
    endforeach()
    message(FATAL_ERROR "${_count} problem(s) in the map")
endif()
message("map: ${_checked} paths in ${_nfiles} files, all present")
