# `make windows-package`: korvalin-VERSION-win64.zip with both programs, the
# licence, README-Windows.txt and the manual pages as text, every text with
# CR LF. Bash completion has no Windows form.
find_program(GROFF_PROGRAM groff REQUIRED)
set(doc_dir ${CMAKE_BINARY_DIR}/doc)
set(windows_texts)
foreach(page korvalin vaskdb)
  configure_file(doc/${page}.1.in ${doc_dir}/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${doc_dir}/${page}.txt
    COMMAND ${CMAKE_COMMAND} -DMAN=ON -DGROFF=${GROFF_PROGRAM} -DIN=${doc_dir}/${page}.1
            -DOUT=${doc_dir}/${page}.txt -P ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake
    DEPENDS ${doc_dir}/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake VERBATIM)
  list(APPEND windows_texts ${doc_dir}/${page}.txt)
endforeach()
configure_file(packaging/README-Windows.txt.in ${doc_dir}/README-Windows.in @ONLY)
foreach(text README-Windows LICENSE)
  if(text STREQUAL LICENSE)
    set(source ${PROJECT_SOURCE_DIR}/LICENSE)
    set(name LICENSE)
  else()
    set(source ${doc_dir}/${text}.in)
    set(name ${text}.txt)
  endif()
  add_custom_command(OUTPUT ${doc_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${doc_dir}/${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake VERBATIM)
  list(APPEND windows_texts ${doc_dir}/${name})
endforeach()
add_custom_target(docs ALL DEPENDS ${windows_texts})

install(TARGETS korvalin vaskdb RUNTIME DESTINATION .)
install(FILES ${windows_texts} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korvalin)
set(CPACK_PACKAGE_FILE_NAME korvalin-${PROJECT_VERSION}-win64)
# Unpacked, the zip makes one folder of that name.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
