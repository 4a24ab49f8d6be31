# Shared build helpers.

# The Unicode Character Database the rendering tables come from
# (tools/gen_unicode_tables.cpp) and are checked against. Where it is
# installed (scripts/setup.sh installs it), those checks require it: they
# fail rather than skip should it turn out unreadable.
set(VELTRIX_UNICODE_DATA_DIR /usr/share/unicode CACHE PATH
    "Unicode Character Database 15.0.0 (Debian: package unicode-data)")
if(EXISTS "${VELTRIX_UNICODE_DATA_DIR}/UnicodeData.txt")
  set(VELTRIX_UNICODE_DATA_REQUIRED ON)
else()
  set(VELTRIX_UNICODE_DATA_REQUIRED OFF)
  message(STATUS "No Unicode data in ${VELTRIX_UNICODE_DATA_DIR} (Debian package unicode-data): "
                 "the Unicode table checks are skipped")
endif()

# veltrix_target_flags(<target> [LEAN] [WIDE_ENTRY]): the build flags a
# target shares with others, written here once.
#   LEAN        code that ends up in veltrix.exe: no exceptions or RTTI
#               (nothing in the launcher throws; allocation failure ends the
#               process), and data in sections the linker can drop. Code
#               stays in one section per object: a section per function
#               drops nothing (README, Building: why the linker keeps whole
#               objects) and pads each function to 16 bytes. Nor does the
#               compiler add copies of a function (IPA-SRA clones, partially
#               inlined parts) or jump tables: 3.5 KiB of veltrix.exe, at no
#               cost md5_bench can tell. Constructors and destructors are
#               not "decloned" either: at -Os GCC gives each one a unified
#               body (C4/D4) that is a local symbol of every object using
#               it, so no two objects' copies are ever merged (IoError's
#               move constructor was in the program three times, Value's
#               four): 4.5 KiB of veltrix.exe
#   WIDE_ENTRY  a Windows program entered through wWinMain or wmain
function(veltrix_target_flags target)
  cmake_parse_arguments(ARG "LEAN;WIDE_ENTRY" "" "" ${ARGN})
  if(ARG_LEAN)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fdata-sections -fno-jump-tables
                           "$<$<CXX_COMPILER_ID:GNU>:-fno-ipa-sra;-fno-partial-inlining;-fno-declone-ctor-dtor>")
  endif()
  if(ARG_WIDE_ENTRY)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()

# GoogleTest from Debian's sources, built by each project that has tests
# (this one and the e2e harness's host project) before any test folder.
function(veltrix_add_googletest)
  set(VELTRIX_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: package googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VELTRIX_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

if(CMAKE_CROSSCOMPILING AND WIN32)
  # One project-local prefix per build tree. Its environment and session
  # are scripts/wine-session.sh's, the one place they are written, and so
  # is the search for wine64 and wineserver: the build asks it for the
  # path of wine64 (the e2e harness runs programs with it).
  set(VELTRIX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(VELTRIX_WINE_SESSION ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh)
  execute_process(COMMAND sh ${VELTRIX_WINE_SESSION} ${VELTRIX_WINEPREFIX} wine64
                  OUTPUT_VARIABLE VELTRIX_WINE64 OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _wine_missing ERROR_QUIET)
  if(_wine_missing OR NOT VELTRIX_WINE64)
    message(FATAL_ERROR "wine64 and wineserver are needed to run the Windows tests (Debian package wine64)")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${VELTRIX_WINE_SESSION} ${VELTRIX_WINEPREFIX} run)
endif()

# veltrix_test_areas(<var> SOURCES ...): the areas of a GoogleTest
# program, one per source file: "<file name without _test>;<filter>;..." as
# pairs, the filter naming the suites the file defines (TEST, TEST_F,
# TEST_P and their instantiations).
function(veltrix_test_areas var)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  set(out)
  foreach(src ${ARG_SOURCES})
    file(STRINGS ${src} lines REGEX "^TEST(_F|_P)?\\(")
    set(filter)
    foreach(line ${lines})
      string(REGEX REPLACE "^TEST(_F|_P)?\\( *([A-Za-z0-9_]+).*" "\\2" suite "${line}")
      list(APPEND filter "${suite}.*" "*/${suite}.*")
    endforeach()
    if(filter)
      list(REMOVE_DUPLICATES filter)
      list(JOIN filter ":" filter)
      get_filename_component(area ${src} NAME_WE)
      string(REGEX REPLACE "_test$" "" area "${area}")
      list(APPEND out "${area}" "${filter}")
    endif()
  endforeach()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# veltrix_add_gtest_areas(<name> COMMAND <cmd...> SOURCES ...): one CTest
# entry <name>.<area> per source file, each running the program on that
# file's suites, so a failure is named by its area. Returns the entries'
# names in <name>_TESTS.
function(veltrix_add_gtest_areas name)
  cmake_parse_arguments(ARG "" "" "COMMAND;SOURCES" ${ARGN})
  veltrix_test_areas(areas SOURCES ${ARG_SOURCES})
  set(tests)
  while(areas)
    list(POP_FRONT areas area filter)
    add_test(NAME ${name}.${area} COMMAND ${ARG_COMMAND} --gtest_filter=${filter})
    list(APPEND tests ${name}.${area})
  endwhile()
  set(${name}_TESTS "${tests}" PARENT_SCOPE)
endfunction()

# veltrix_add_test(<name> SOURCES ... LIBS ...)
# Adds a GoogleTest executable and registers it with CTest: natively one
# entry per test case (gtest_discover_tests); in the cross build, where
# every start of a Windows program under Wine costs about half a second,
# one entry per area (source file), run through Wine (the target's
# crosscompiling emulator) inside the fixture that makes and stops the
# build's Wine prefix. Returns the entries' names in <name>_TESTS when they
# are known at configure time (the cross build).
function(veltrix_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(CMAKE_CROSSCOMPILING)
    veltrix_add_gtest_areas(${name} COMMAND ${name} SOURCES ${ARG_SOURCES})
    set_tests_properties(${${name}_TESTS} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK ${VELTRIX_WINEPREFIX}
                                                     TIMEOUT 600)
    set_property(GLOBAL APPEND PROPERTY VELTRIX_WINE_TESTS ${${name}_TESTS})
    set(${name}_TESTS "${${name}_TESTS}" PARENT_SCOPE)
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
