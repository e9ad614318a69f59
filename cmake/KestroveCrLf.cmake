# cmake -DFROM=<file>[|<file>...] -DTO=<file> -P KestroveCrLf.cmake
# Copies a text file, or several one after another, with each line ending
# in CR LF.
string(REPLACE "|" ";" sources "${FROM}")
set(text "")
foreach(source IN LISTS sources)
  file(READ "${source}" part)
  if(text)
    string(APPEND text "\n")
  endif()
  string(APPEND text "${part}")
endforeach()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TO}" "${text}")
