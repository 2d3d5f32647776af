# The release files, made by every build of the Windows configuration into
# build/win32/release with CPack: scrivlo-VERSION-win32.zip (the program, README.txt
# and LICENSE.txt) and scrivlo-VERSION-setup.exe (a per-user installer, from
# packaging/NSIS.template.in), with SHA256SUMS.txt, their checksums, beside them.
# CPack packs a staging folder that this build fills itself, so that it never runs a
# build of this tree inside the build. README.txt is made from README.md's user part
# (packaging/ReadmeText.cmake), so that the two say the same.

set(SCRIVLO_RELEASE_DIR "${CMAKE_BINARY_DIR}/release")
set(SCRIVLO_RELEASE_ZIP "${SCRIVLO_RELEASE_DIR}/scrivlo-${PROJECT_VERSION}-win32.zip")
set(SCRIVLO_RELEASE_SETUP "${SCRIVLO_RELEASE_DIR}/scrivlo-${PROJECT_VERSION}-setup.exe")
set(SCRIVLO_RELEASE_SUMS "${SCRIVLO_RELEASE_DIR}/SHA256SUMS.txt")
set(release_text "${CMAKE_BINARY_DIR}/release-text")
set(release_stage "${CMAKE_BINARY_DIR}/release-stage")

# Text files for Windows users: CR LF line breaks.
add_custom_command(
  OUTPUT ${release_text}/README.txt
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md
          -DOUTPUT=${release_text}/README.txt -DVERSION=${PROJECT_VERSION} -P
          ${PROJECT_SOURCE_DIR}/packaging/ReadmeText.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/ReadmeText.cmake
  COMMENT "Making README.txt from README.md"
  VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${release_text}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# The installer needs NSIS's makensis (Debian's nsis; on Windows, NSIS's own folder).
find_program(SCRIVLO_MAKENSIS makensis
             HINTS "$ENV{ProgramFiles}/NSIS" "$ENV{ProgramFiles\(x86\)}/NSIS")
if(NOT SCRIVLO_MAKENSIS)
  message(FATAL_ERROR "makensis not found: install NSIS, or configure with -DSCRIVLO_RELEASE_FILES=OFF")
endif()
set(CPACK_NSIS_EXECUTABLE "${SCRIVLO_MAKENSIS}")
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_NAME "scrivlo")
set(CPACK_PACKAGE_VENDOR "Tavrin Corp.")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A notes pad in the notification area")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Scrivlo")
set(CPACK_PACKAGE_DIRECTORY "${SCRIVLO_RELEASE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/CPackOptions.cmake")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "${release_stage};.")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES OFF)
set(CPACK_MODULE_PATH "${PROJECT_SOURCE_DIR}/packaging")
set(CPACK_NSIS_PACKAGE_NAME "Scrivlo")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/res/scrivlo.ico")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The installed-programs entry carries the maker's links of the Help menu, read from
# the program's own list of them.
file(READ ${PROJECT_SOURCE_DIR}/src/editing/Links.h links_header)
foreach(link kMainPage kProducts kSupportMail kSupportAddress)
  if(NOT links_header MATCHES "${link}\\[\\] = \"([^\"]+)\"")
    message(FATAL_ERROR "src/editing/Links.h has no ${link}")
  endif()
  set(target "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" name ${link})
  string(TOUPPER ${name} name)
  string(REGEX REPLACE "^K_" "" name ${name})
  set(CPACK_SCRIVLO_LINK_${name} "${target}")
endforeach()
set(CPACK_OUTPUT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackConfig.cmake")
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake")
include(CPack)

add_custom_command(
  OUTPUT ${SCRIVLO_RELEASE_ZIP} ${SCRIVLO_RELEASE_SETUP} ${SCRIVLO_RELEASE_SUMS}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${release_stage} ${SCRIVLO_RELEASE_DIR}/_CPack_Packages
  COMMAND ${CMAKE_COMMAND} -E make_directory ${release_stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:scrivlo> ${release_text}/README.txt
          ${release_text}/LICENSE.txt ${release_stage}
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${SCRIVLO_RELEASE_SUMS} -P
          ${PROJECT_SOURCE_DIR}/packaging/Checksums.cmake ${SCRIVLO_RELEASE_SETUP}
          ${SCRIVLO_RELEASE_ZIP}
  DEPENDS scrivlo ${release_text}/README.txt ${release_text}/LICENSE.txt
          ${PROJECT_SOURCE_DIR}/packaging/NSIS.template.in
          ${PROJECT_SOURCE_DIR}/packaging/CPackOptions.cmake
          ${PROJECT_SOURCE_DIR}/packaging/Checksums.cmake ${PROJECT_SOURCE_DIR}/src/editing/Links.h
  COMMENT "Making the release files in ${SCRIVLO_RELEASE_DIR}"
  VERBATIM)
add_custom_target(release ALL DEPENDS ${SCRIVLO_RELEASE_ZIP} ${SCRIVLO_RELEASE_SETUP}
                                      ${SCRIVLO_RELEASE_SUMS})
