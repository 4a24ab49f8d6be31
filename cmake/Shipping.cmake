# The installation a shipper gets from `cmake --install` and `cpack -G ZIP`
# of the Windows build:
#   veltrix.exe
#   libs/veltrix.jar   the archive whose digest the launcher was stamped with
#                      (VELTRIX_JAR, when given)
#   runtime/...        a copy of the Java runtime directory VELTRIX_RUNTIME
#                      (when given), which must hold bin/javaw.exe
# veltrix_check_shipping_inputs() refuses names that point nowhere at
# configure time rather than leaving a broken installation for later. Also
# runs as a script (cmake -P) so a test can check the refusals without
# configuring the whole project.

function(veltrix_check_shipping_inputs)
  if(VELTRIX_JAR AND (NOT EXISTS "${VELTRIX_JAR}" OR IS_DIRECTORY "${VELTRIX_JAR}"))
    message(FATAL_ERROR "VELTRIX_JAR names no file: ${VELTRIX_JAR}")
  endif()
  if(VELTRIX_RUNTIME)
    if(NOT IS_DIRECTORY "${VELTRIX_RUNTIME}")
      message(FATAL_ERROR "VELTRIX_RUNTIME names no directory: ${VELTRIX_RUNTIME}")
    endif()
    # The launcher starts runtime\bin\javaw.exe; a runtime without it would
    # install fine and fail at every start.
    if(NOT EXISTS "${VELTRIX_RUNTIME}/bin/javaw.exe" OR IS_DIRECTORY "${VELTRIX_RUNTIME}/bin/javaw.exe")
      message(FATAL_ERROR "VELTRIX_RUNTIME holds no bin/javaw.exe: ${VELTRIX_RUNTIME}")
    endif()
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  veltrix_check_shipping_inputs()
  message(STATUS "shipping inputs accepted")
  return()
endif()

set(VELTRIX_RUNTIME "" CACHE PATH
    "Java runtime directory installed as runtime/ beside veltrix.exe (must hold bin/javaw.exe)")
veltrix_check_shipping_inputs()

if(TARGET veltrix)
  install(TARGETS veltrix RUNTIME DESTINATION .)
  if(VELTRIX_JAR)
    install(FILES "${VELTRIX_JAR}" DESTINATION libs RENAME veltrix.jar)
  endif()
  if(VELTRIX_RUNTIME)
    # The trailing slash copies the directory's contents, not the directory.
    install(DIRECTORY "${VELTRIX_RUNTIME}/" DESTINATION runtime USE_SOURCE_PERMISSIONS)
  endif()

  # The ZIP holds the installed tree as it is, with no folder around it.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME veltrix)
  set(CPACK_PACKAGE_VENDOR veltrix)
  set(CPACK_PACKAGE_FILE_NAME "veltrix-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
endif()
