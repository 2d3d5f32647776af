# The mail tests' servers: the real SMTP server (smtp-server, started once per test
# run as the fixture smtp_server) and the scripted servers of the tests themselves.
set(SCRIVLO_SMTP_TEST_HOST "127.0.0.1" CACHE STRING
    "Loopback address on which the mail tests' SMTP server listens")
set(SCRIVLO_SMTP_TEST_PORT "0" CACHE STRING
    "Port of the mail tests' SMTP server (0: a free one)")
set(smtp_state "${CMAKE_BINARY_DIR}/smtp-server")

# The run's mail servers keep one store each, which their tests read by count: the tests
# that need one of these servers run one after another (a lock of the server's name);
# every other test runs beside them. Called at the end of each directory for the tests
# registered there (scrivlo_test, scrivlo_desktop_test), so that it sees the fixtures
# that were added to a test after its registration.
function(scrivlo_lock_shared_servers test)
  set(servers smtp_server smtp_server_25 submission_server)
  get_test_property(${test} FIXTURES_REQUIRED fixtures)
  get_test_property(${test} RESOURCE_LOCK locks)
  if(NOT locks)
    set(locks "")
  endif()
  set(added FALSE)
  foreach(server IN LISTS servers)
    if(server IN_LIST fixtures AND NOT server IN_LIST locks)
      list(APPEND locks ${server})
      set(added TRUE)
    endif()
  endforeach()
  if(added)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()

# mail_server(NAME STATE COMMAND ARGS...): the fixture NAME, whose NAME_start runs
# `smtp-server COMMAND STATE ARGS...` and whose NAME_stop stops that server.
function(mail_server name state command)
  add_test(NAME ${name}_start COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/smtp-server ${command} ${state} ${ARGN})
  add_test(NAME ${name}_stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/smtp-server stop ${state})
  set_tests_properties(${name}_start PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 60)
  set_tests_properties(${name}_stop PROPERTIES FIXTURES_CLEANUP ${name} TIMEOUT 60)
endfunction()

add_library(mail_test_support STATIC ScriptedServer.cpp SmtpStore.cpp)
target_include_directories(mail_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mail_test_support PUBLIC scrivlo_options vcl_core)
target_compile_definitions(mail_test_support PUBLIC SCRIVLO_SMTP_STATE="${smtp_state}")
if(SCRIVLO_WIN32)
  target_link_libraries(mail_test_support PUBLIC wsock32)
endif()

mail_server(smtp_server ${smtp_state} start ${SCRIVLO_SMTP_TEST_HOST} ${SCRIVLO_SMTP_TEST_PORT})

# The mail dialog always speaks to port 25: its tests have a server of their own on
# port 25 of another loopback address (binding it needs root; without it they skip).
if(SCRIVLO_WIN32)
  set(SCRIVLO_DIALOG_SMTP_HOST "127.0.0.2" CACHE STRING
      "Loopback address on whose port 25 the mail dialog's tests have their SMTP server")
  set(smtp25_state "${CMAKE_BINARY_DIR}/smtp-server-25")
  target_compile_definitions(mail_test_support PUBLIC SCRIVLO_SMTP25_STATE="${smtp25_state}"
                             SCRIVLO_DIALOG_SMTP_HOST="${SCRIVLO_DIALOG_SMTP_HOST}")
  mail_server(smtp_server_25 ${smtp25_state} try-start ${SCRIVLO_DIALOG_SMTP_HOST} 25)
endif()

# The submission servers (submission_server.py: STARTTLS on 587, TLS from the first byte
# on 465, with sign-in, and the variants the tests need) on loopback addresses from
# SCRIVLO_SUBMISSION_BASE on; their test authority joins the test prefix's trusted
# roots. Ports 587 and 465 bind only for root; without it the tests skip.
if(SCRIVLO_WIN32)
  set(SCRIVLO_SUBMISSION_BASE "127.0.0.21" CACHE STRING
      "First of the loopback addresses on whose ports 587 and 465 the submission tests' servers listen")
  set(submission_state "${CMAKE_BINARY_DIR}/submission-server")
  target_compile_definitions(mail_test_support PUBLIC SCRIVLO_SUBMISSION_STATE="${submission_state}"
                             SCRIVLO_SUBMISSION_BASE="${SCRIVLO_SUBMISSION_BASE}")
  mail_server(submission_server ${submission_state} try-submission ${SCRIVLO_SUBMISSION_BASE})
  add_executable(scrivlo_add_root add_root.cpp)
  target_link_libraries(scrivlo_add_root PRIVATE scrivlo_options crypt32)
  add_test(NAME submission_root COMMAND scrivlo_add_root ${submission_state}/ca.der)
  set_tests_properties(submission_root PROPERTIES FIXTURES_SETUP submission_root
                       FIXTURES_REQUIRED "wine_session;submission_server"
                       RESOURCE_LOCK wine_session TIMEOUT 60)
endif()
