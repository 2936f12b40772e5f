# Removes the tests' temporary folders (ROOT, tmp in the build folder) after a CTest run, unless
# KSTX_KEEP_TEST_FOLDERS is set.
if(DEFINED ENV{KSTX_KEEP_TEST_FOLDERS})
  message(STATUS "kept the tests' temporary folders in ${ROOT}")
else()
  file(REMOVE_RECURSE "${ROOT}")
endif()
