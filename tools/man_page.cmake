# Makes an installed manual page: the title line's "kstx" gets the version number
# ("kstx 1.2.3"), and the page is compressed as Debian wants it (gzip -9n, no name or time).
#
#   cmake -DPAGE=docs/man/kstx.1 -DOUT=man/kstx.1.gz -DVERSION=1.2.3 -P tools/man_page.cmake
file(READ ${PAGE} text)
string(REGEX REPLACE "(^|\n)(\\.TH [^\n]*\")kstx\"" "\\1\\2kstx ${VERSION}\"" versioned "${text}")
if(versioned STREQUAL text)
  message(FATAL_ERROR "${PAGE}: the .TH line names no \"kstx\" to add the version to")
endif()
get_filename_component(out_dir ${OUT} DIRECTORY)
get_filename_component(page_name ${PAGE} NAME)
file(WRITE ${out_dir}/${page_name} "${versioned}")
execute_process(COMMAND gzip -9n -c ${out_dir}/${page_name} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip of ${PAGE} failed")
endif()
