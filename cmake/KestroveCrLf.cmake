# cmake -DFROM=<file> -DTO=<file> -P KestroveCrLf.cmake
# Copies a text file with each line ending in CR LF.
file(READ "${FROM}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TO}" "${text}")
