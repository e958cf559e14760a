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
file(GLOB TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS tests/common/*.cpp)
list(REMOVE_ITEM TEST_SUPPORT_SOURCES ${CMAKE_SOURCE_DIR}/tests/common/RunTool.cpp)
file(GLOB TEST_SUPPORT_WINDOWS_SOURCES CONFIGURE_DEPENDS tests/common/windows/*.cpp)
add_library(tonleim_test_common STATIC ${TEST_SUPPORT_SOURCES} ${TEST_SUPPORT_WINDOWS_SOURCES})
target_include_directories(tonleim_test_common PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tonleim_test_common PUBLIC tonleim_app gtest)
target_compile_definitions(tonleim_test_common PUBLIC
  TONLEIM_BINARY="${TONLEIM_WINE_ROOT}$<TARGET_FILE:tonleim>"
  TONLEIM_TEST_DATA="${TONLEIM_WINE_ROOT}${CMAKE_SOURCE_DIR}/tests/data")

# Which test files run on Windows:
#  - tags/ and audio/: all but the comparison with lame and ffprobe, which
#    are Linux programs (audio/ExternalToolsTest.cpp);
#  - app/: the tests that run the built tonleim.exe, and those of the list
#    file, the help screen and the join's segments;
#  - support/: the command-line splitter, the formatting and the console
#    dialogue (driven through a scripted console);
#  - windows/: what only Windows has (console encoding, GetTempFileNameW,
#    wide file names, share modes).
# platform/, the rest of support/ and of app/ test the POSIX stand-ins
# (terminals, signals, flock, file modes, /proc) or run lame and ffprobe,
# and stay Linux-only.
file(GLOB WINDOWS_TAGS_TESTS CONFIGURE_DEPENDS tests/tags/*.cpp)
file(GLOB WINDOWS_AUDIO_TESTS CONFIGURE_DEPENDS tests/audio/*.cpp)
list(REMOVE_ITEM WINDOWS_AUDIO_TESTS ${CMAKE_SOURCE_DIR}/tests/audio/ExternalToolsTest.cpp)
set(WINDOWS_APP_TESTS ${CMAKE_SOURCE_DIR}/tests/app/ToolBinaryTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/app/JoinTest.cpp ${CMAKE_SOURCE_DIR}/tests/app/JoinSummaryTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/app/ListFileTest.cpp ${CMAKE_SOURCE_DIR}/tests/app/HelpTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/app/JoinSegmentsTest.cpp)
set(WINDOWS_SUPPORT_TESTS ${CMAKE_SOURCE_DIR}/tests/support/FormatTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/VzParameterTest.cpp ${CMAKE_SOURCE_DIR}/tests/support/VzKonsoleTest.cpp)
file(GLOB WINDOWS_ONLY_TESTS CONFIGURE_DEPENDS tests/windows/*.cpp)
set(TONLEIM_WINDOWS_TEST_EXECUTABLES "")
foreach(area tags audio support app windows)
  string(TOUPPER ${area} upper)
  if(area STREQUAL "windows")
    set(sources ${WINDOWS_ONLY_TESTS})
  else()
    set(sources ${WINDOWS_${upper}_TESTS})
  endif()
  if(sources)
    add_executable(${area}_tests ${sources})
    target_link_libraries(${area}_tests PRIVATE tonleim_test_common gtest_main)
    add_dependencies(${area}_tests tonleim)
    list(APPEND TONLEIM_WINDOWS_TEST_EXECUTABLES ${area}_tests)
  endif()
endforeach()
add_custom_target(all_windows_tests DEPENDS tonleim ${TONLEIM_WINDOWS_TEST_EXECUTABLES})
