# Checks an installed tree: exactly the files of packaging/files under PREFIX and nothing else
# under DESTDIR; the program executable, the rest readable and not executable; the program runs
# from there, prints the version line of VERSION and names the installed manual in its usage
# text; the manual and the changelog are those of SOURCE_DIR; the manual page carries VERSION
# and names the manual at its installed path.
# With BUILD_DIR it first installs that build with `cmake --install --prefix PREFIX` and
# DESTDIR=DESTDIR, into a DESTDIR that it empties first.
#   cmake [-DBUILD_DIR=build] -DDESTDIR=/tmp/stage -DPREFIX=/usr -DSOURCE_DIR=. -DVERSION=2.00 \
#     -P packaging/check_install.cmake
foreach(variable DESTDIR PREFIX SOURCE_DIR VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_install.cmake needs -D${variable}=...")
  endif()
endforeach()

if(DEFINED BUILD_DIR)
  file(REMOVE_RECURSE "${DESTDIR}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${DESTDIR}
      ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
  endif()
endif()
set(root "${DESTDIR}${PREFIX}")

# The file list, compared with every file below DESTDIR (or the prefix, without one).
if(DESTDIR STREQUAL "")
  set(top "${PREFIX}")
  set(lead "")
else()
  set(top "${DESTDIR}")
  string(REGEX REPLACE "^/" "" lead "${PREFIX}/")
endif()
file(GLOB_RECURSE found RELATIVE "${top}" LIST_DIRECTORIES false "${top}/*")
file(STRINGS "${SOURCE_DIR}/packaging/files" expected)
list(TRANSFORM expected PREPEND "${lead}")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found_text "${found}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  message(FATAL_ERROR "installed files differ:\n found:\n  ${found_text}\n expected:\n  ${expected_text}")
endif()

function(expect_mode file mode)
  execute_process(COMMAND stat -c %a "${root}/${file}" OUTPUT_VARIABLE actual
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT actual STREQUAL mode)
    message(FATAL_ERROR "${file} has mode ${actual}, not ${mode}")
  endif()
endfunction()
file(STRINGS "${SOURCE_DIR}/packaging/files" installed)
foreach(file IN LISTS installed)
  if(file MATCHES "^bin/")
    expect_mode(${file} 755)
  else()
    expect_mode(${file} 644)
  endif()
endforeach()

execute_process(COMMAND "${root}/bin/brdshufl" --version RESULT_VARIABLE result
  OUTPUT_VARIABLE line)
if(NOT result EQUAL 0 OR NOT line STREQUAL "BRDSHUFL V ${VERSION}\n")
  message(FATAL_ERROR "brdshufl --version gave ${result} and \"${line}\"")
endif()

set(doc "${root}/share/doc/brdshufl")
# The usage text names the manual beside the program, where it was installed.
execute_process(COMMAND "${root}/bin/brdshufl" --help RESULT_VARIABLE result
  OUTPUT_VARIABLE usage)
string(FIND "${usage}" "BRDSHUFL.DOC Is ${doc}/BRDSHUFL.DOC\n" at)
if(NOT result EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "brdshufl --help gave ${result} and does not name ${doc}/BRDSHUFL.DOC:\n"
    "${usage}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${doc}/BRDSHUFL.DOC"
  "${SOURCE_DIR}/doc/BRDSHUFL.DOC" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed BRDSHUFL.DOC is not the source's")
endif()
execute_process(COMMAND gzip -dc "${doc}/changelog.gz" RESULT_VARIABLE result
  OUTPUT_VARIABLE changelog)
file(READ "${SOURCE_DIR}/packaging/changelog" source_changelog)
if(NOT result EQUAL 0 OR NOT changelog STREQUAL source_changelog)
  message(FATAL_ERROR "the installed changelog.gz does not hold packaging/changelog")
endif()

file(READ "${root}/share/man/man1/brdshufl.1" page)
foreach(text ".Os brdshufl ${VERSION}\n" ".Pa ${PREFIX}/share/doc/brdshufl/BRDSHUFL.DOC ,\n")
  string(FIND "${page}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the installed manual page lacks \"${text}\"")
  endif()
endforeach()
if(page MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "the installed manual page has ${CMAKE_MATCH_0} left in it")
endif()
message(STATUS "installed tree under ${root} checked")
