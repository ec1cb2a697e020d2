# The ZIP of the Windows or the OS/2 program, what a sysop of that system
# unpacks: in its folder grimtok the program, the script that runs it in
# the node's folder, a scheduling example, the readme in English (ASCII)
# and in Russian (code page 866), and the sample node.  The top
# CMakeLists.txt includes this in the windows and os2 builds;
# scripts/zips.sh makes both ZIPs (cpack in build/windows-i686 and
# build/os2).  `cmake --install` lays out the same folder.
#
# Every name in the ZIP fits in 8.3, for an OS/2 system on FAT.

if(GRIMTOK_PLATFORM STREQUAL "windows")
    set(GRIMTOK_ZIP_SYSTEM windows)
    set(GRIMTOK_ZIP_WORD WINDOWS)
    set(GRIMTOK_ZIP_SCRIPTS grimtok.bat schedule.bat)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
        set(GRIMTOK_ZIP_SUFFIX win32)
    else()
        set(GRIMTOK_ZIP_SUFFIX win64)
    endif()
else()
    set(GRIMTOK_ZIP_SYSTEM os2)
    set(GRIMTOK_ZIP_WORD OS2)
    set(GRIMTOK_ZIP_SCRIPTS grimtok.cmd crontab.txt)
    set(GRIMTOK_ZIP_SUFFIX os2)
endif()

grimtok_version(${GRIMTOK_ZIP_WORD} GRIMTOK_VERSION)

set(GRIMTOK_ZIP_DIR grimtok)
set(GRIMTOK_ZIP_SOURCES ${PROJECT_SOURCE_DIR}/packaging/zips)
set(GRIMTOK_ZIP_TEXT_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/zip_text.cmake)
set(GRIMTOK_ZIP_TEXTS)

# One text of the ZIP, made from its source in packaging/zips.
function(grimtok_zip_text source output)
    set(out ${PROJECT_BINARY_DIR}/zip/${output})
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DIN=${GRIMTOK_ZIP_SOURCES}/${source} -DOUT=${out}
                -DSYSTEM=${GRIMTOK_ZIP_SYSTEM} -DGRIMTOK_VERSION=${GRIMTOK_VERSION} ${ARGN}
                -P ${GRIMTOK_ZIP_TEXT_SCRIPT}
        DEPENDS ${GRIMTOK_ZIP_SOURCES}/${source} ${GRIMTOK_ZIP_TEXT_SCRIPT}
        COMMENT "Making ${output} of the ZIP" VERBATIM)
    set(GRIMTOK_ZIP_TEXTS ${GRIMTOK_ZIP_TEXTS} ${out} PARENT_SCOPE)
endfunction()

grimtok_zip_text(readme.en.txt readme.txt)
grimtok_zip_text(readme.ru.txt readme.rus -DCP866=ON)
foreach(script IN LISTS GRIMTOK_ZIP_SCRIPTS)
    grimtok_zip_text(${script} ${script})
endforeach()
add_custom_target(grimtok_zip_texts ALL DEPENDS ${GRIMTOK_ZIP_TEXTS})

if(GRIMTOK_PLATFORM STREQUAL "windows")
    install(TARGETS grimtok RUNTIME DESTINATION ${GRIMTOK_ZIP_DIR})
else()
    # An LX module, which no strip reads.
    install(PROGRAMS ${PROJECT_BINARY_DIR}/grimtoko.exe DESTINATION ${GRIMTOK_ZIP_DIR})
endif()
install(FILES ${GRIMTOK_ZIP_TEXTS} DESTINATION ${GRIMTOK_ZIP_DIR})
# The sample node as it is, with its bytes (code page 866, CR LF) and its
# backslashed relative paths, which both systems read as they stand.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/node/ DESTINATION ${GRIMTOK_ZIP_DIR}/node
        PATTERN prepare.sh EXCLUDE)
# Every file installed carries the moment it is laid out, then the
# sample's own prepare.sh makes the letter folder and the message bases with
# the ages it gives them, counted back from that moment: the ZIP keeps the
# times, and unpacked on the day it was made the sample shows what a run on
# a node of such ages does.  (Neither system has a command of its own that
# dates a file some days back.)
set(GRIMTOK_ZIP_LAYOUT [[
    file(TOUCH ${CMAKE_INSTALL_MANIFEST_FILES})
    execute_process(COMMAND bash "@PROJECT_SOURCE_DIR@/examples/node/prepare.sh"
                    WORKING_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@GRIMTOK_ZIP_DIR@/node"
                    COMMAND_ERROR_IS_FATAL ANY)
]])
string(CONFIGURE "${GRIMTOK_ZIP_LAYOUT}" GRIMTOK_ZIP_LAYOUT @ONLY)
install(CODE "${GRIMTOK_ZIP_LAYOUT}")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME grimtok)
set(CPACK_PACKAGE_VERSION ${GRIMTOK_VERSION})
set(CPACK_PACKAGE_FILE_NAME grimtok-${GRIMTOK_VERSION}-${GRIMTOK_ZIP_SUFFIX})
# The folder grimtok is the ZIP's top, whatever the ZIP is named.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
include(CPack)
