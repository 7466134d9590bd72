# tess_add_library(NAME name [DIR dir] [EXCLUDE file ...] LIBS ...)
# One static library per folder. Sources are picked up from the folder itself
# (*.cpp, *.h, *.ui, *.qrc), so adding a window is adding its files. EXCLUDE
# names files of the folder that another library of the folder builds.
function(tess_add_library)
    cmake_parse_arguments(TL "" "NAME;DIR" "LIBS;EXCLUDE" ${ARGN})
    if(NOT TL_DIR)
        set(TL_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB _srcs CONFIGURE_DEPENDS
        ${TL_DIR}/*.cpp ${TL_DIR}/*.h ${TL_DIR}/*.ui ${TL_DIR}/*.qrc)
    foreach(_x ${TL_EXCLUDE})
        list(REMOVE_ITEM _srcs ${TL_DIR}/${_x})
    endforeach()
    if(NOT _srcs)
        # An empty folder still gets a target so that others can link it.
        set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${TL_NAME}_empty.cpp)
        if(NOT EXISTS ${_stub})
            file(WRITE ${_stub} "// nothing here yet\n")
        endif()
        set(_srcs ${_stub})
    endif()
    add_library(${TL_NAME} STATIC ${_srcs})
    target_include_directories(${TL_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${TL_DIR})
    target_compile_options(${TL_NAME} PRIVATE ${TESS_WARNINGS})
    target_link_libraries(${TL_NAME} PUBLIC ${TL_LIBS})
    set_target_properties(${TL_NAME} PROPERTIES AUTOUIC_SEARCH_PATHS ${TL_DIR})
endfunction()

# tess_add_module(NAME name SOURCES ... LIBS ... USERS target ... [BUILD_KEY key])
# A small shared module of ours around a library that the first window does
# not need: the program loads it on first use (platform/lazymodule.h), so the
# library and what it pulls in are not mapped at every start. Modules land in
# lib/tessaloom/ of the build, where the program (app/tessaloom) finds them
# at ../lib/tessaloom as an installed one does (bin/, lib/tessaloom/); they
# install there. Each carries the build key; each USERS target (the static
# library whose code loads it) has it built first. BUILD_KEY: a module of
# another build, for tests (built in its own folder, not installed).
#
# The build key is fixed when a build folder is configured
# (-DTESS_BUILD_KEY=... to choose one): the program refuses a module whose
# key is not its own.
if(NOT TESS_BUILD_KEY)
    string(RANDOM LENGTH 16 ALPHABET 0123456789abcdef _tess_key)
    set(TESS_BUILD_KEY "${PROJECT_VERSION}-${_tess_key}" CACHE STRING "The key that ties the modules to the program")
endif()
set(TESS_MODULE_DIR ${CMAKE_BINARY_DIR}/lib/tessaloom)
set(TESS_MODULE_INSTALL_DIR lib/tessaloom)
function(tess_add_module)
    cmake_parse_arguments(TM "" "NAME;BUILD_KEY" "SOURCES;LIBS;USERS" ${ARGN})
    add_library(${TM_NAME} MODULE ${TM_SOURCES} ${PROJECT_SOURCE_DIR}/platform/modulebuildkey.cpp)
    set_target_properties(${TM_NAME} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${TM_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
    target_compile_options(${TM_NAME} PRIVATE ${TESS_WARNINGS})
    target_link_libraries(${TM_NAME} PRIVATE ${TM_LIBS})
    if(TM_BUILD_KEY)
        set_target_properties(${TM_NAME} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        target_compile_definitions(${TM_NAME} PRIVATE TESS_MODULE_BUILD_KEY="${TM_BUILD_KEY}")
    else()
        set_target_properties(${TM_NAME} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TESS_MODULE_DIR})
        target_compile_definitions(${TM_NAME} PRIVATE TESS_MODULE_BUILD_KEY="${TESS_BUILD_KEY}")
        install(TARGETS ${TM_NAME} LIBRARY DESTINATION ${TESS_MODULE_INSTALL_DIR})
    endif()
    foreach(_user ${TM_USERS})
        add_dependencies(${_user} ${TM_NAME})
    endforeach()
endfunction()
