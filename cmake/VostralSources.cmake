# SPDX-License-Identifier: GPL-3.0-or-later
# The sources of a component are the files of its folders: a new file joins its target at the next build.
# Platform variants are sibling files named *_unix.cpp and *_win.cpp; main.cpp belongs to an executable.
#   vostral_collect_sources(OUT folder...)   (folders relative to the current source folder)
function(vostral_collect_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
        list(APPEND files ${found})
    endforeach()
    list(FILTER files EXCLUDE REGEX "/main\\.cpp$")
    if(WIN32)
        list(FILTER files EXCLUDE REGEX "_unix\\.cpp$")
    else()
        list(FILTER files EXCLUDE REGEX "_win\\.cpp$")
    endif()
    set(${out} ${files} PARENT_SCOPE)
endfunction()
