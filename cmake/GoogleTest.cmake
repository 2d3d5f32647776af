# GoogleTest is built from its sources in both configurations, with our sanitizer
# flags natively so that the whole test program is instrumented alike.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
if(NOT EXISTS "${GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found in ${GTEST_SOURCE_DIR} (set GTEST_SOURCE_DIR)")
endif()
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
if(SCRIVLO_WIN32)
  # The gtest sources dominate the build; -O1 roughly halves their compile time.
  target_compile_options(gtest PRIVATE -O1)
elseif(SCRIVLO_SANITIZE)
  target_compile_options(gtest PRIVATE ${SCRIVLO_SANITIZER_FLAGS})
endif()

# scrivlo_test(NAME SOURCES... LINKS...): one test program per subsystem. Windows
# programs run under Wine inside the test run's display and prefix (tests/support), one
# at a time; a test that needs one of the run's mail servers waits for the others that
# need it (tests/support/MailServers.cmake).
function(scrivlo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE scrivlo_options test_support ${ARG_LINKS} gtest)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(SCRIVLO_WIN32)
    # The test programs share the run's one session (its clipboard, its registry).
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session
                         RESOURCE_LOCK wine_session)
  endif()
  # (The name is put in now: a deferred call reads its variables when it runs.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL scrivlo_lock_shared_servers [[${name}]])")
endfunction()
