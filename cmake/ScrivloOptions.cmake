# Compiler settings shared by every target of ours (not by GoogleTest).

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(SCRIVLO_WIN32 ON)
else()
  set(SCRIVLO_WIN32 OFF)
endif()

add_library(scrivlo_options INTERFACE)
target_compile_options(scrivlo_options INTERFACE -Wall -Wextra)
if(SCRIVLO_WERROR)
  target_compile_options(scrivlo_options INTERFACE -Werror)
endif()

if(SCRIVLO_WIN32)
  # Plain ANSI Win32, as old as Windows 7; one self-contained .exe per program.
  target_compile_definitions(scrivlo_options INTERFACE
    WINVER=0x0601 _WIN32_WINNT=0x0601 STRICT NOMINMAX WIN32_LEAN_AND_MEAN)
  target_link_options(scrivlo_options INTERFACE -static -static-libgcc -static-libstdc++)
elseif(SCRIVLO_SANITIZE)
  set(SCRIVLO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  target_compile_options(scrivlo_options INTERFACE ${SCRIVLO_SANITIZER_FLAGS})
  target_link_options(scrivlo_options INTERFACE ${SCRIVLO_SANITIZER_FLAGS})
endif()

# scrivlo_library(NAME SOURCES... [LINKS targets...]): one library target per folder.
function(scrivlo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC scrivlo_options ${ARG_LINKS})
endfunction()
