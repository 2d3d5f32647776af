# Writes the SHA-256 checksums of the files named after "-P Checksums.cmake" into
# OUTPUT, one "CHECKSUM  NAME" line each (the form sha256sum -c reads), CR LF.
#
#   cmake -DOUTPUT=SHA256SUMS.txt -P Checksums.cmake FILE...

cmake_minimum_required(VERSION 3.25)
set(lines "")
set(after_script FALSE)
foreach(i RANGE ${CMAKE_ARGC})
  if(i EQUAL CMAKE_ARGC)
    break()
  endif()
  set(argument "${CMAKE_ARGV${i}}")
  if(after_script)
    file(SHA256 "${argument}" checksum)
    get_filename_component(name "${argument}" NAME)
    string(APPEND lines "${checksum}  ${name}\r\n")
  elseif(argument MATCHES "Checksums\\.cmake$")
    set(after_script TRUE)
  endif()
endforeach()
if(lines STREQUAL "")
  message(FATAL_ERROR "Checksums.cmake: no files")
endif()
file(WRITE "${OUTPUT}" "${lines}")
