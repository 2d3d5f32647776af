# scrivlo_fuzz_tests(LINKS lib... TARGETS name...): libFuzzer targets, one source file
# NAME.cpp each, natively with clang only. Each runs for a few seconds as a test, from
# its seed corpus seeds/NAME beside it; a crash input found once goes into the seeds as
# a regression case.
function(scrivlo_fuzz_tests)
  cmake_parse_arguments(ARG "" "" "LINKS;TARGETS" ${ARGN})
  if(SCRIVLO_WIN32 OR NOT SCRIVLO_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  foreach(target ${ARG_TARGETS})
    add_executable(${target} ${target}.cpp)
    target_link_libraries(${target} PRIVATE ${ARG_LINKS})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${target}_corpus)
    add_test(NAME ${target}
             COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                     $<TARGET_FILE:${target}> -max_total_time=5 -timeout=10
                     ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 120)
    file(MAKE_DIRECTORY ${corpus})
  endforeach()
endfunction()
