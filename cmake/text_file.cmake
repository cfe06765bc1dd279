# Writes OUT: the text of IN with CR LF line ends, for Windows' editors. With
# MAN set, IN is a manual page, rendered by GROFF as plain text first (no
# hyphenation, no bold or underline by overstrike or escape codes).
#   cmake [-DMAN=ON -DGROFF=groff] -DIN=... -DOUT=... -P text_file.cmake
if(MAN)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou -rHY=0 ${IN}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR errors)
    message(FATAL_ERROR "${GROFF} ${IN}: ${rc} ${errors}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
