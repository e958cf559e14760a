# The tests of the Windows build, cross-compiled with MinGW-w64 and run
# under Wine by scripts/test-windows.sh (one process per test executable;
# no ctest, since the test programs cannot run on the build machine).
#
# GoogleTest is built from the distribution's sources; nothing is
# downloaded.
set(TONLEIM_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# The suites built here use no mocks: GoogleMock is left out.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${TONLEIM_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(gtest_target gtest gtest_main)
  # Its own code is not held to this project's warnings.
  target_compile_options(${gtest_target} PRIVATE -Wno-error)
endforeach()

# The tests name files with Windows paths; the Unix tree is drive Z: under Wine.
set(TONLEIM_WINE_ROOT "Z:")

# Fixture builders and helpers; the child process runner has a Windows form.
file(GLOB TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${TONLEIM_TESTS_DIR}/common/*.cpp
     ${TONLEIM_TESTS_DIR}/test_util/*.cpp)
list(REMOVE_ITEM TEST_SUPPORT_SOURCES ${TONLEIM_TESTS_DIR}/common/RunTool.cpp)
file(GLOB TEST_SUPPORT_WINDOWS_SOURCES CONFIGURE_DEPENDS ${TONLEIM_TESTS_DIR}/common/windows/*.cpp)
add_library(tonleim_test_common STATIC ${TEST_SUPPORT_SOURCES} ${TEST_SUPPORT_WINDOWS_SOURCES})
target_include_directories(tonleim_test_common PUBLIC ${TONLEIM_TESTS_DIR})
target_link_libraries(tonleim_test_common PUBLIC tonleim_app gtest)
target_compile_definitions(tonleim_test_common PUBLIC
  TONLEIM_BINARY="${TONLEIM_WINE_ROOT}$<TARGET_FILE:tonleim>"
  TONLEIM_TEST_DATA="${TONLEIM_WINE_ROOT}${TONLEIM_TESTS_DIR}/data")

# Which test files run on Windows:
#  - tagwerk/: all but the comparison with lame and ffprobe, which are Linux
#    programs (audio/ExternalToolsTest.cpp);
#  - tonleim/: the tests that run the built tonleim.exe, those of the list
#    file, the help screen and the join's segments, the command-line
#    splitter, the formatting and the console dialogue (driven through a
#    scripted console);
#  - windows/: what only Windows has (console encoding, GetTempFileNameW,
#    wide file names, share modes).
# services/, the rest of tonleim/ and the POSIX parts of tagwerk/platform/
# test the POSIX stand-ins (terminals, signals, flock, file modes, /proc) or
# run lame and ffprobe, and stay Linux-only.
file(GLOB_RECURSE WINDOWS_TAGWERK_TESTS CONFIGURE_DEPENDS ${TONLEIM_TESTS_DIR}/tagwerk/*.cpp)
list(REMOVE_ITEM WINDOWS_TAGWERK_TESTS ${TONLEIM_TESTS_DIR}/tagwerk/audio/ExternalToolsTest.cpp
     ${TONLEIM_TESTS_DIR}/tagwerk/mpeg/MpegEncoderOracleTest.cpp)
# A full disk is met on a tmpfs of its own, mounted for the test (Linux).
list(REMOVE_ITEM WINDOWS_TAGWERK_TESTS ${TONLEIM_TESTS_DIR}/tagwerk/audio/FullDiskTest.cpp)
list(FILTER WINDOWS_TAGWERK_TESTS EXCLUDE REGEX "/tagwerk/platform/")
set(WINDOWS_TONLEIM_TESTS)
foreach(test ToolBinaryTest JoinTest JoinSummaryTest ListFileTest HelpTest JoinSegmentsTest ChapterPlanTest
        FormatTest VzParameterTest VzKonsoleTest)
  list(APPEND WINDOWS_TONLEIM_TESTS ${TONLEIM_TESTS_DIR}/tonleim/${test}.cpp)
endforeach()
file(GLOB WINDOWS_WINDOWS_TESTS CONFIGURE_DEPENDS ${TONLEIM_TESTS_DIR}/windows/*.cpp)
set(TONLEIM_WINDOWS_TEST_EXECUTABLES "")
foreach(area tagwerk tonleim windows)
  string(TOUPPER ${area} upper)
  add_executable(${area}_tests ${WINDOWS_${upper}_TESTS})
  target_link_libraries(${area}_tests PRIVATE tonleim_test_common gtest_main)
  add_dependencies(${area}_tests tonleim)
  list(APPEND TONLEIM_WINDOWS_TEST_EXECUTABLES ${area}_tests)
endforeach()
# The version resource of tonleim.exe is read back through version.dll.
target_link_libraries(windows_tests PRIVATE version)
add_custom_target(all_windows_tests DEPENDS tonleim tonleim-tag ${TONLEIM_WINDOWS_TEST_EXECUTABLES})
