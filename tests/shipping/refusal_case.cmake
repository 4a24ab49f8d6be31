# cmake -DSCRIPT=<configure check> -DWORK=<dir> -DINPUT=<name>=<fixture> [-DEXPECT=<text>] -P refusal_case.cmake
# Runs one of the configure-time checks in script mode on a fixture made
# here: with EXPECT it must refuse with that text, without it must accept.
file(MAKE_DIRECTORY "${WORK}/runtime-ok/bin" "${WORK}/runtime-empty/bin" "${WORK}/runtime-javaw-dir/bin/javaw.exe")
file(WRITE "${WORK}/runtime-ok/bin/javaw.exe" "")
file(WRITE "${WORK}/archive.jar" "archive")
file(WRITE "${WORK}/a-file" "")

string(REPLACE "=" ";" input "${INPUT}")
list(GET input 0 name)
list(GET input 1 fixture)
execute_process(COMMAND "${CMAKE_COMMAND}" "-D${name}=${WORK}/${fixture}" -P "${SCRIPT}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# CMake wraps long messages; compare with runs of white space as one space.
string(REGEX REPLACE "[ \n]+" " " err "${err}")
string(REGEX REPLACE "[ \n]+" " " out "${out}")
if(EXPECT)
  if(rc EQUAL 0)
    message(FATAL_ERROR "accepted ${name}=${fixture}, expected the refusal '${EXPECT}'")
  endif()
  string(FIND "${err}" "${EXPECT} ${WORK}/${fixture}" at)
  if(at LESS 0)
    message(FATAL_ERROR "refused ${name}=${fixture} without '${EXPECT}': ${err}")
  endif()
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "refused ${name}=${fixture}: ${err}")
endif()
message(STATUS "${name}=${fixture}: ${out}${err}")
