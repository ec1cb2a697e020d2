# Makes one text of a ZIP (a readme, a script) from its source in
# packaging/zips, which is UTF-8 with LF line ends:
#
#   cmake -DIN=source -DOUT=text -DSYSTEM=windows|os2 [-DCP866=ON] [-DNAME=value...] -P zip_text.cmake
#
# A line that begins with "[windows] " or "[os2] " belongs to that system's
# text alone and is kept there without its mark; @NAME@ stands for the
# value given; lines end with CR LF.  With CP866 the text becomes code page
# 866 (iconv refuses a character that has no place there); without it, it
# must be ASCII.
foreach(required IN ITEMS IN OUT SYSTEM)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "zip_text.cmake: no ${required}")
    endif()
endforeach()

file(READ "${IN}" text)
if(text MATCHES "\r")
    message(FATAL_ERROR "${IN}: the source of a ZIP text has LF line ends; CR LF is made here")
endif()
# Each mark is met at a line's start: after a line feed, or at the text's
# start, which a line feed put before it stands for.
set(text "\n${text}")
foreach(other IN ITEMS windows os2)
    if(NOT other STREQUAL SYSTEM)
        string(REGEX REPLACE "\n\\[${other}\\][^\n]*" "" text "${text}")
    endif()
endforeach()
string(REGEX REPLACE "\n\\[${SYSTEM}\\] ?" "\n" text "${text}")
string(SUBSTRING "${text}" 1 -1 text)
if(text MATCHES "\n\\[[a-z0-9]+\\]")
    message(FATAL_ERROR "${IN}: a line is marked for a system other than windows and os2")
endif()
string(CONFIGURE "${text}" text @ONLY)
if(text MATCHES "@[A-Za-z0-9_]+@")
    message(FATAL_ERROR "${IN}: ${CMAKE_MATCH_0} is given no value")
endif()
string(REPLACE "\n" "\r\n" text "${text}")

if(CP866)
    file(WRITE "${OUT}.utf8" "${text}")
    execute_process(COMMAND iconv -f UTF-8 -t CP866 "${OUT}.utf8" OUTPUT_FILE "${OUT}"
                    RESULT_VARIABLE status ERROR_VARIABLE error)
    file(REMOVE "${OUT}.utf8")
    if(NOT status EQUAL 0)
        file(REMOVE "${OUT}")
        message(FATAL_ERROR "${IN}: not all of it is in code page 866: ${error}")
    endif()
else()
    if(text MATCHES "[^\t\r\n -~]")
        message(FATAL_ERROR "${IN}: a text outside code page 866 is ASCII alone")
    endif()
    file(WRITE "${OUT}" "${text}")
endif()
