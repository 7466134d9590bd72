# tess_add_test(NAME tst_x SOURCES ... LIBS ...)
# Every test runs headless, with its own empty home, config, data and cache
# folders under the build tree, so no test ever touches the real home folder,
# and no session bus, so none reaches the desktop it runs on. A test program
# finds the build's modules through TESS_MODULE_DIR, which its harness
# (TestEnv::init) hands to the loader; the program reads no such variable
# (platform/lazymodule.h).
function(tess_add_test)
    cmake_parse_arguments(TT "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${TT_NAME} ${TT_SOURCES})
    target_compile_options(${TT_NAME} PRIVATE ${TESS_WARNINGS})
    target_link_libraries(${TT_NAME} PRIVATE tess_testsupport ${TT_LIBS} Qt5::Test)
    target_compile_definitions(${TT_NAME} PRIVATE
        TESS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        TESS_STANDIN_BIN="$<TARGET_FILE:tessaloom-standin>")
    set(_home ${CMAKE_BINARY_DIR}/testhome/${TT_NAME})
    # The application object looks for its runtime folder before the test
    # empties and refills the home, so the folders exist from the start.
    file(MAKE_DIRECTORY ${_home}/run ${_home}/tmp)
    file(CHMOD ${_home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    if(TESS_SANITIZE_THREAD)
        # A race ends the test (and a stand-in it started) at once, so none
        # goes by unseen in a passing run; the suppressions name libraries
        # built without the sanitizer only.
        list(APPEND TT_ENV "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
    endif()
    if(TESS_SANITIZE)
        # Qt's offscreen platform plugin leaks at exit, which would fail
        # every test under LeakSanitizer.
        list(APPEND TT_ENV "ASAN_OPTIONS=detect_leaks=0")
    endif()
    add_test(NAME ${TT_NAME} COMMAND ${TT_NAME})
    if(TT_NAME IN_LIST TESS_LONG_TESTS)
        set_tests_properties(${TT_NAME} PROPERTIES COST 100)
    endif()
    if(NOT TT_TIMEOUT)
        set(TT_TIMEOUT 300)
    endif()
    if(TESS_SANITIZE_THREAD)
        # The thread sanitizer runs the stand-in's tests several times slower
        # (tst_standin_files: 293 s of 300 at a high load); a limit still
        # catches only a hang.
        math(EXPR TT_TIMEOUT "${TT_TIMEOUT} * 3")
    endif()
    # No test reaches the desktop it runs on: the session bus (keychain,
    # portals, notifications, accessibility) is a disabled address, and the
    # display, session and platform theme of a desktop are taken away.
    set(_away DISPLAY WAYLAND_DISPLAY XAUTHORITY SESSION_MANAGER XDG_SESSION_TYPE XDG_SESSION_ID
        XDG_SESSION_DESKTOP XDG_CURRENT_DESKTOP XDG_SEAT XDG_VTNR DESKTOP_SESSION GNOME_KEYRING_CONTROL
        KDE_FULL_SESSION KDE_SESSION_VERSION AT_SPI_BUS_ADDRESS QT_QPA_PLATFORMTHEME QT_LINUX_ACCESSIBILITY_ALWAYS_ON)
    set(_desktop "DBUS_SESSION_BUS_ADDRESS=disabled:")
    set(_unset "")
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.22)
        foreach(_v ${_away})
            list(APPEND _unset "${_v}=unset:")
        endforeach()
    else()
        foreach(_v ${_away})
            list(APPEND _desktop "${_v}=")
        endforeach()
    endif()
    set_tests_properties(${TT_NAME} PROPERTIES
        TIMEOUT ${TT_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESS_TEST_HOME=${_home};HOME=${_home};XDG_CONFIG_HOME=${_home}/config;XDG_DATA_HOME=${_home}/data;XDG_CACHE_HOME=${_home}/cache;XDG_RUNTIME_DIR=${_home}/run;TMPDIR=${_home}/tmp;TESSALOOM_SERVICE_URL=;TESS_MODULE_DIR=${TESS_MODULE_DIR};${_desktop};${TT_ENV}")
    if(_unset)
        set_tests_properties(${TT_NAME} PROPERTIES ENVIRONMENT_MODIFICATION "${_unset}")
    endif()
endfunction()
