# One test program per folder of tests/ (test_<folder>), and one CTest entry per
# test in it, named "<folder>.<Suite>.<Test>". Tests that need root (real
# mounts, a private message bus) carry the label "root", so `ctest -LE root`
# runs the rest as any user. A test counts as needing root when its source
# uses the mount or bus fixtures, changes to another user or runs in a PID
# namespace of its own.
include(GoogleTest)
set(OVREL_ROOT_MARKEN "mount_fixture.h|stummes_medium.h|karten_fixture.h|falscher_bus.h|als_niemand.h|TestMount|pid_raum.h")
# Tests that throttle a device and wait for the program's answer in time, and
# tests that say they are timed, run alone, so the machine's other tests
# don't stretch that time.
set(OVREL_ALLEIN_MARKEN "drossel.h|Timed, so it runs alone")

# Every test runs in a room of its own (tests/testraum.c): a mount and a PID
# namespace that take down what the test mounted and started when it ends,
# also when CTest kills it at its time limit. The test programs are started
# through it as through an emulator, for CTest and for listing their tests.
add_executable(testraum ${CMAKE_SOURCE_DIR}/tests/testraum.c)

# The suites of a test source: the first argument of TEST, TEST_F and TEST_P.
function(ovrel_suiten datei ergebnis)
  file(STRINGS ${datei} zeilen REGEX "^(TEST|TEST_F|TEST_P)\\(")
  set(suiten "")
  foreach(z ${zeilen})
    string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" s "${z}")
    list(APPEND suiten ${s})
  endforeach()
  set(${ergebnis} ${suiten} PARENT_SCOPE)
endfunction()

file(GLOB OVREL_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${OVREL_TEST_DIRS})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(area ${dir} NAME)
  file(GLOB_RECURSE area_tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT area_tests)
    continue()
  endif()
  add_executable(test_${area} ${area_tests})
  target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${area} PRIVATE ovrel_core GTest::gtest GTest::gtest_main GTest::gmock
    PkgConfig::HTTPLIB)
  target_compile_definitions(test_${area} PRIVATE
    OVREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OVREL_MATERIALIEN_DATEI="${CMAKE_BINARY_DIR}/asc-materialien"
    OVREL_TESTRAUM="$<TARGET_FILE:testraum>")
  set_target_properties(test_${area} PROPERTIES CROSSCOMPILING_EMULATOR $<TARGET_FILE:testraum>)
  add_dependencies(test_${area} testraum)
  gtest_discover_tests(test_${area} TEST_PREFIX "${area}." DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 600 ENVIRONMENT "OVREL_TESTMEDIEN=${CMAKE_BINARY_DIR}/testmedien")

  set(root_suiten "")
  set(allein_suiten "")
  foreach(datei ${area_tests})
    file(READ ${datei} inhalt)
    if(inhalt MATCHES "${OVREL_ROOT_MARKEN}")
      ovrel_suiten(${datei} s)
      list(APPEND root_suiten ${s})
    endif()
    if(inhalt MATCHES "${OVREL_ALLEIN_MARKEN}")
      ovrel_suiten(${datei} s)
      list(APPEND allein_suiten ${s})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES root_suiten)
  # Runs after the discovered tests are added, when CTest reads the folder.
  set(etiketten ${CMAKE_CURRENT_BINARY_DIR}/test_${area}_etiketten.cmake)
  file(WRITE ${etiketten} "set(root_suiten \"${root_suiten}\")
set(allein_suiten \"${allein_suiten}\")
foreach(t IN LISTS test_${area}_TESTS)
  string(REGEX REPLACE \"^${area}\\\\.([^/]*/)?([A-Za-z0-9_]+)[./].*\" \"\\\\2\" suite \"\${t}\")
  list(FIND root_suiten \"\${suite}\" stelle)
  if(NOT stelle EQUAL -1)
    set_tests_properties(\"\${t}\" PROPERTIES LABELS root)
  endif()
  list(FIND allein_suiten \"\${suite}\" stelle)
  if(NOT stelle EQUAL -1)
    set_tests_properties(\"\${t}\" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${etiketten})
endforeach()
