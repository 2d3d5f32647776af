# Compiler settings shared by every target of ours (not by GoogleTest).

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(SCRIVLO_WIN32 ON)
else()
  set(SCRIVLO_WIN32 OFF)
endif()

add_library(scrivlo_options INTERFACE)
target_compile_options(scrivlo_options INTERFACE -Wall -Wextra)
# Stricter checks that catch real faults in Win32 code: a local hiding another, a value
# losing bits or its sign on the way into an API's integer, C casts that hide what they do
# (and, in GCC, casts to the type a value already has).
target_compile_options(scrivlo_options INTERFACE
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast>)
if(SCRIVLO_WERROR)
  target_compile_options(scrivlo_options INTERFACE -Werror)
endif()

if(SCRIVLO_WIN32)
  # Plain ANSI Win32, as old as Windows 7; one self-contained .exe per program.
  target_compile_definitions(scrivlo_options INTERFACE
    WINVER=0x0601 _WIN32_WINNT=0x0601 STRICT NOMINMAX WIN32_LEAN_AND_MEAN)
  target_link_options(scrivlo_options INTERFACE -static -static-libgcc -static-libstdc++)
  # Debug information in every build; the shipped program leaves it in a file beside it.
  target_compile_options(scrivlo_options INTERFACE -g)
  # Every program built from res/scrivlo.rc gets the project's version in its version
  # resource and manifest.
  set(SCRIVLO_VERSION_QUAD "${PROJECT_VERSION}.0")
  set(SCRIVLO_VERSION_DIR "${CMAKE_BINARY_DIR}/version")
  configure_file(${PROJECT_SOURCE_DIR}/res/scrivlo_version.h.in ${SCRIVLO_VERSION_DIR}/scrivlo_version.h @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/res/scrivlo.manifest.in ${SCRIVLO_VERSION_DIR}/scrivlo.manifest @ONLY)
  target_include_directories(scrivlo_options INTERFACE $<$<COMPILE_LANGUAGE:RC>:${SCRIVLO_VERSION_DIR}>)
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

# scrivlo_ship_stripped(TARGET): after linking, the target's debug information moves to
# TARGET_FILE.debug beside it, and the program keeps only a debug link to that file, so
# that the file that is tested and shipped is the stripped one.
function(scrivlo_ship_stripped target)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy not found: cannot strip ${target}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_COMMAND} -E chdir $<TARGET_FILE_DIR:${target}>
            ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    VERBATIM)
endfunction()
