# JUnit 5 from Debian's junit5 package, for the Java tests of the client
# (client/java) and of the packager (packager/).
#
# Sets VELTRIX_JUNIT_FOUND when every jar a test needs is there: the ones
# tests compile against, VELTRIX_JUNIT_COMPILE_JARS, and the console
# launcher that runs them. Without it no Java test is added: an install that
# holds some of the jars but not all is no JUnit.

# The jars are the build machine's, also in the cross build, whose find root
# would otherwise hide them.
block(SCOPE_FOR VARIABLES PROPAGATE VELTRIX_JUNIT_FOUND VELTRIX_JUNIT_COMPILE_JARS)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE NEVER)
  set(_junit_dirs /usr/share/java)
  find_jar(JUNIT_JUPITER_API_JAR NAMES junit-jupiter-api PATHS ${_junit_dirs})
  find_jar(JUNIT_JUPITER_PARAMS_JAR NAMES junit-jupiter-params PATHS ${_junit_dirs})
  find_jar(JUNIT_APIGUARDIAN_JAR NAMES apiguardian-api PATHS ${_junit_dirs})
  find_jar(JUNIT_OPENTEST4J_JAR NAMES opentest4j PATHS ${_junit_dirs})
  find_jar(JUNIT_CONSOLE_JAR NAMES junit-platform-console-standalone PATHS ${_junit_dirs})
  if(JUNIT_JUPITER_API_JAR AND JUNIT_JUPITER_PARAMS_JAR AND JUNIT_CONSOLE_JAR)
    set(VELTRIX_JUNIT_FOUND TRUE)
    set(VELTRIX_JUNIT_COMPILE_JARS ${JUNIT_JUPITER_API_JAR} ${JUNIT_JUPITER_PARAMS_JAR}
        ${JUNIT_APIGUARDIAN_JAR} ${JUNIT_OPENTEST4J_JAR})
  else()
    set(VELTRIX_JUNIT_FOUND FALSE)
    set(VELTRIX_JUNIT_COMPILE_JARS)
    message(WARNING "JUnit 5 not found (Debian package junit5): the Java tests are not built")
  endif()
endblock()

# veltrix_add_junit_test(<test name> <jar target> [LIBS <jar targets>...]
#                        [JVM <JVM options>...]):
# runs JUnit's console launcher on the classes of one test jar, with the
# jars it tests (the client library unless LIBS names others).
function(veltrix_add_junit_test name jar_target)
  cmake_parse_arguments(ARG "" "" "JVM;LIBS" ${ARGN})
  if(NOT ARG_LIBS)
    set(ARG_LIBS veltrix_client)
  endif()
  get_target_property(_tests ${jar_target} JAR_FILE)
  set(_path "${_tests}")
  foreach(_lib_target IN LISTS ARG_LIBS)
    get_target_property(_lib ${_lib_target} JAR_FILE)
    string(APPEND _path ":${_lib}")
  endforeach()
  add_test(NAME ${name}
           COMMAND ${Java_JAVA_EXECUTABLE} ${ARG_JVM} -jar ${JUNIT_CONSOLE_JAR}
                   --class-path "${_path}" --scan-class-path "${_tests}"
                   --disable-banner --disable-ansi-colors --details=tree
                   --include-engine=junit-jupiter --fail-if-no-tests)
endfunction()
