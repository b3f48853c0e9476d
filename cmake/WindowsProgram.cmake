# The Windows program, kovalin.exe and its console twin kovalin.com (app/), and the package: an
# installer (NSIS) and a zip. Included by cmake/Windows.cmake.

add_subdirectory(app)

# The package: the installer, and a zip of a Kovalin folder for those who only unpack.
set(KOVALIN_EXE $<TARGET_FILE:kovalin>)
set(KOVALIN_COM $<TARGET_FILE:kovalin_console>)
set(KOVALIN_SETUP_STEP $<TARGET_FILE:kovalin_setup>)
set(KOVALIN_ICON ${windows_dir}/kovalin.ico)
set(KOVALIN_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(KOVALIN_SETUP ${PROJECT_BINARY_DIR}/kovalin-${PROJECT_VERSION}-setup.exe)
set(KOVALIN_ZIP ${PROJECT_BINARY_DIR}/kovalin-${PROJECT_VERSION}-windows-x64.zip)
find_program(KOVALIN_MAKENSIS makensis REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/data/windows/kovalin.nsi.in ${windows_dir}/kovalin.nsi.in
  @ONLY)
file(GENERATE OUTPUT ${windows_dir}/kovalin.nsi INPUT ${windows_dir}/kovalin.nsi.in)
add_custom_command(OUTPUT ${KOVALIN_SETUP}
  COMMAND ${KOVALIN_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${windows_dir}/kovalin.nsi
  DEPENDS kovalin kovalin_console kovalin_setup ${windows_dir}/kovalin.nsi ${KOVALIN_ICON}
          ${KOVALIN_LICENSE}
  VERBATIM)
set(staged ${windows_dir}/zip/Kovalin)
add_custom_command(OUTPUT ${KOVALIN_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${windows_dir}/zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}
  COMMAND ${CMAKE_COMMAND} -E copy ${KOVALIN_EXE} ${KOVALIN_COM} ${staged}
  COMMAND ${CMAKE_COMMAND} -E copy ${KOVALIN_LICENSE} ${staged}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${windows_dir}/zip
          ${CMAKE_COMMAND} -E tar cf ${KOVALIN_ZIP} --format=zip Kovalin
  DEPENDS kovalin kovalin_console ${KOVALIN_LICENSE} VERBATIM)
add_custom_target(kovalin_windows_package ALL DEPENDS ${KOVALIN_SETUP} ${KOVALIN_ZIP})
