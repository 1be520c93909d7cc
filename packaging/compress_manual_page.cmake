# Run by CPack on the package's tree before it is packed: compresses the manual page as Debian
# wants it (gzip -9, no name or time stamp).
set(page "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_BRDSHUFL_MANUAL_PAGE}")
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "no manual page at ${page} to compress")
endif()
execute_process(COMMAND "${CPACK_BRDSHUFL_GZIP}" -9nf "${page}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip -9n ${page} failed: ${result}")
endif()
