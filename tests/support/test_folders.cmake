# Read by CTest when it lists the tests: every test gets TMPDIR=ROOT/NAME, a folder of its own
# made here (test_folders_cleanup removes them after the run). KSTX_LISTED_TESTS are the tests of
# the test executables, found by listing them; KSTX_NAMED_TESTS the others, whose TMPDIR
# CMakeLists.txt sets. A character a file name should not have becomes _.
function(kstx_test_folder name out)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" folder "${name}")
  set(folder "${KSTX_TEST_FOLDERS_ROOT}/${folder}")
  file(MAKE_DIRECTORY "${folder}")
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

foreach(test IN LISTS KSTX_LISTED_TESTS)
  kstx_test_folder("${test}" folder)
  set_tests_properties("${test}" PROPERTIES ENVIRONMENT "TMPDIR=${folder}"
                                            FIXTURES_REQUIRED kstx_test_folders)
endforeach()
foreach(test IN LISTS KSTX_NAMED_TESTS)
  kstx_test_folder("${test}" folder)
endforeach()
