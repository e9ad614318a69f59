# The Windows download: a ZIP (cpack, or the target "package") with
# kestrove.exe, the README, the licence, the manual as text, an example
# batch file and a task for the Task Scheduler, all text with CR LF line
# ends, as Notepad and cmd.exe want them:
#
#   kestrove-1.0.0-windows-x86_64/
#     kestrove.exe  README.TXT  LICENSE.TXT  MANUAL.TXT  KESTRUN.BAT
#     KESTROVE.XML
#
# The manual is rendered from man/kestrove.1 by groff, as plain ASCII.
find_program(KESTROVE_GROFF groff REQUIRED)
set(text_dir "${CMAKE_BINARY_DIR}/windows-text")
file(MAKE_DIRECTORY "${text_dir}")
set(crlf_script "${PROJECT_SOURCE_DIR}/cmake/KestroveCrLf.cmake")

# Each text of the ZIP: its sources (one after another, split by |), and
# its name in the ZIP. README.TXT is the README and the Windows page.
set(texts
  "${PROJECT_SOURCE_DIR}/README.md|${PROJECT_SOURCE_DIR}/docs/windows.md" README.TXT
  "${PROJECT_SOURCE_DIR}/LICENSE" LICENSE.TXT
  "${PROJECT_SOURCE_DIR}/examples/windows/KESTRUN.BAT" KESTRUN.BAT)
set(zip_texts "")
while(texts)
  list(POP_FRONT texts source name)
  string(REPLACE "|" ";" source_files "${source}")
  add_custom_command(
    OUTPUT "${text_dir}/${name}"
    COMMAND "${CMAKE_COMMAND}" "-DFROM=${source}" -DTO=${text_dir}/${name}
            -P "${crlf_script}"
    DEPENDS ${source_files} "${crlf_script}"
    COMMENT "Writing ${name} with CR LF line ends"
    VERBATIM)
  list(APPEND zip_texts "${text_dir}/${name}")
endwhile()
add_custom_command(
  OUTPUT "${text_dir}/MANUAL.TXT"
  COMMAND "${KESTROVE_GROFF}" -man -Tascii -P-c -P-b -P-o -P-u
          "${PROJECT_SOURCE_DIR}/man/kestrove.1" > "${text_dir}/kestrove.txt"
  COMMAND "${CMAKE_COMMAND}" -DFROM=${text_dir}/kestrove.txt
          -DTO=${text_dir}/MANUAL.TXT -P "${crlf_script}"
  DEPENDS "${PROJECT_SOURCE_DIR}/man/kestrove.1" "${crlf_script}"
  COMMENT "Rendering the manual as MANUAL.TXT")
list(APPEND zip_texts "${text_dir}/MANUAL.TXT")
# The task in UTF-16 with its byte order mark, as the Task Scheduler writes
# a task itself and every schtasks /create /xml reads one.
find_program(KESTROVE_ICONV iconv REQUIRED)
set(task "${PROJECT_SOURCE_DIR}/examples/windows/KESTROVE.XML")
add_custom_command(
  OUTPUT "${text_dir}/KESTROVE.XML"
  COMMAND "${CMAKE_COMMAND}" -DFROM=${task} -DTO=${text_dir}/task.xml
          -P "${crlf_script}"
  COMMAND sh -c "printf '\\377\\376' >\"$1\" && \"$2\" -f UTF-8 -t UTF-16LE \"$3\" >>\"$1\""
          sh "${text_dir}/KESTROVE.XML" "${KESTROVE_ICONV}"
          "${text_dir}/task.xml"
  DEPENDS "${task}" "${crlf_script}"
  COMMENT "Writing KESTROVE.XML in UTF-16"
  VERBATIM)
list(APPEND zip_texts "${text_dir}/KESTROVE.XML")
add_custom_target(kestrove_windows_texts ALL DEPENDS ${zip_texts})

install(TARGETS kestrove RUNTIME DESTINATION .)
install(FILES ${zip_texts} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestrove)
set(CPACK_PACKAGE_VENDOR "kestrove")
set(CPACK_PACKAGE_FILE_NAME "kestrove-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The debugging symbols stay in the build folder.
set(CPACK_STRIP_FILES ON)
include(CPack)
