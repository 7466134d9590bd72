# cmake -DSCRIPT=checkmap.cmake -DROOT=<tree> -P expectproblems.cmake
# Runs the map check on a sample tree whose expected.txt sits at its root:
# the check has to fail and report exactly the lines of expected.txt.
cmake_minimum_required(VERSION 3.16)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${SCRIPT}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(_rc EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with known faults:\n${_out}${_err}")
endif()

function(_problem_lines out text)
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "\n" ";" _lines "${text}")
    set(_found "")
    foreach(_l IN LISTS _lines)
        if(_l MATCHES "^[^ :]+:[0-9]+: ")
            list(APPEND _found "${_l}")
        endif()
    endforeach()
    list(SORT _found)
    set(${out} "${_found}" PARENT_SCOPE)
endfunction()

file(READ ${ROOT}/expected.txt _expected_text)
_problem_lines(_expected "${_expected_text}")
_problem_lines(_got "${_out}${_err}")
if(NOT _got STREQUAL _expected)
    string(REPLACE ";" "\n  " _e "${_expected}")
    string(REPLACE ";" "\n  " _g "${_got}")
    message(FATAL_ERROR "expected:\n  ${_e}\nreported:\n  ${_g}")
endif()
list(LENGTH _got _n)
message("the check reports the ${_n} known faults")
