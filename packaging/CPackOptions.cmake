# Read by cpack for each generator: the two release files' names.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "scrivlo-${CPACK_PACKAGE_VERSION}-setup")
else()
  set(CPACK_PACKAGE_FILE_NAME "scrivlo-${CPACK_PACKAGE_VERSION}-win32")
endif()
