# The one way to add a library, a program or a test program to the build.
#
# Includes are written from the repository root ("store/accounts/Clients.h"), but the root is on no
# include path. Each target gets an include root of its own in the build tree,
#   ${PROJECT_BINARY_DIR}/include/<target>/<its folder>/<header>  ->  symlink to the header,
# one link for each header of the target, and a library exports only that root. A target therefore
# sees its own headers and those of the libraries it links (target_link_libraries), nothing else:
# an include of a higher layer, of a library not declared, or of a sub-folder that is a library of
# its own does not compile.

# Warnings for the project's own code (not for the sources of other projects).
set(KORV_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough -Werror)

# Sources of one folder; its sub-folders are libraries of their own.
function(_korv_sources out dir)
  file(GLOB _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h
       ${PROJECT_SOURCE_DIR}/${dir}/*.inc ${PROJECT_SOURCE_DIR}/${dir}/*.ui)
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# The headers of `sources` that lie in <dir>: those listed and those beside a listed .cpp.
function(_korv_headers out dir)
  set(_headers)
  foreach(_f ${ARGN})
    get_filename_component(_f ${_f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(_folder ${_f} DIRECTORY)
    if(NOT _folder STREQUAL "${PROJECT_SOURCE_DIR}/${dir}")
      continue()
    endif()
    if(_f MATCHES "\\.(h|inc)$")
      list(APPEND _headers ${_f})
    elseif(_f MATCHES "\\.cpp$")
      string(REGEX REPLACE "\\.cpp$" ".h" _h ${_f})
      if(EXISTS ${_h})
        list(APPEND _headers ${_h})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _headers)
  set(${out} ${_headers} PARENT_SCOPE)
endfunction()

# Links each of `headers` (of folder <dir>) into ${PROJECT_BINARY_DIR}/include/<target>/<dir> and
# adds that root to the target's include path with `scope`.
function(_korv_include_root target dir scope)
  set(_root ${PROJECT_BINARY_DIR}/include/${target})
  if(IS_SYMLINK ${_root}/${dir})
    file(REMOVE ${_root}/${dir}) # a link to the whole folder, made by an older version of this file
  endif()
  file(MAKE_DIRECTORY ${_root}/${dir})
  foreach(_h ${ARGN})
    get_filename_component(_name ${_h} NAME)
    if(NOT IS_SYMLINK ${_root}/${dir}/${_name})
      file(CREATE_LINK ${_h} ${_root}/${dir}/${_name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${_root})
endfunction()

# korv_add_include_root(<target> <folder>): the headers of one more folder that the target and its
# users see, for a library that carries headers of another folder (the shared test data).
function(korv_add_include_root target dir)
  _korv_sources(_src ${dir})
  _korv_headers(_headers ${dir} ${_src})
  _korv_include_root(${target} ${dir} PUBLIC ${_headers})
endfunction()

# With KORV_UNITY, the target's sources are compiled in batches of eight, each batch one compiler
# run that reads the headers they share once. Any file may share a batch with any other of its
# target: file-local names are unique within a target (a clash fails the build).
function(_korv_unity target)
  if(NOT KORV_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

function(_korv_project_code target gui)
  target_compile_options(${target} PRIVATE ${KORV_WARNINGS})
  if(gui)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON)
    target_link_libraries(${target} PUBLIC Qt6::Widgets)
  endif()
endfunction()

# The sources of a target: SOURCES when given, else every source under SOURCES_DIR.
macro(_korv_target_sources out)
  if(A_SOURCES)
    set(${out} ${A_SOURCES})
  else()
    _korv_sources(${out} ${A_SOURCES_DIR})
  endif()
endmacro()

# korv_add_library(<name> [GUI] [SHARED|MODULE] SOURCES_DIR <folder> [SOURCES <files>...] [DEPENDS <libraries>...])
# A static library of every source in <folder> (or of SOURCES only, for a folder that holds several
# libraries: their headers are then those beside their .cpp files). DEPENDS are its public
# dependencies: whoever links it sees them too. GUI libraries (forms) get Qt Widgets and Qt's moc
# and uic. SHARED makes a shared library instead (a deliverable package of components). MODULE makes
# a module a program loads when it needs it ("<name>.so" beside the programs): the static libraries
# it links are its own copies, their symbols kept inside it.
function(korv_add_library name)
  cmake_parse_arguments(A "GUI;SHARED;MODULE" "SOURCES_DIR" "SOURCES;DEPENDS" ${ARGN})
  _korv_target_sources(_src)
  if(A_SHARED)
    add_library(${name} SHARED ${_src})
  elseif(A_MODULE)
    add_library(${name} MODULE ${_src})
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools
                                             CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  else()
    add_library(${name} STATIC ${_src})
  endif()
  _korv_headers(_headers ${A_SOURCES_DIR} ${_src})
  _korv_include_root(${name} ${A_SOURCES_DIR} PUBLIC ${_headers})
  target_link_libraries(${name} PUBLIC ${A_DEPENDS})
  _korv_project_code(${name} "${A_GUI}")
  _korv_unity(${name})
endfunction()

# korv_add_program(<name> [GUI] SOURCES_DIR <folder> [SOURCES <files>...] [DEPENDS <libraries>...])
# An executable of every source in <folder> (or of SOURCES only).
function(korv_add_program name)
  cmake_parse_arguments(A "GUI" "SOURCES_DIR" "SOURCES;DEPENDS" ${ARGN})
  _korv_target_sources(_src)
  add_executable(${name} ${_src} ${KORV_SANITIZER_SOURCES})
  _korv_headers(_headers ${A_SOURCES_DIR} ${_src})
  _korv_include_root(${name} ${A_SOURCES_DIR} PRIVATE ${_headers})
  target_link_libraries(${name} PRIVATE ${A_DEPENDS})
  _korv_project_code(${name} "${A_GUI}")
  _korv_unity(${name})
endfunction()

# Registers the cases of test program <name> that match <filter> (may be empty) once it is linked:
# one CTest test per test suite (cmake/KorvSuiteTests.cmake), or with EACH_CASE one per case.
function(_korv_register_tests name tag filter)
  cmake_parse_arguments(A "EACH_CASE" "TIMEOUT;COST;RESOURCE_LOCK" "" ${ARGN})
  set(_tools "${PROJECT_BINARY_DIR}/tools")
  if(A_EACH_CASE)
    set(_properties PROPERTIES ENVIRONMENT "KORV_TOOLS_DIR=${_tools}")
    foreach(_p TIMEOUT COST RESOURCE_LOCK)
      if(A_${_p})
        list(APPEND _properties ${_p} ${A_${_p}})
      endif()
    endforeach()
    if(filter)
      list(PREPEND _properties TEST_FILTER "${filter}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${_properties})
    return()
  endif()
  # A suite runs several cases, so its limit (there to stop a hang) is that of several.
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  if(NOT A_COST)
    set(A_COST 1)
  endif()
  set(_ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_${tag}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS "${_ctest_file}"
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>" -D "TEST_FILTER=${filter}"
            -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "CTEST_FILE=${_ctest_file}" -D "TOOLS_DIR=${_tools}"
            -D "TIMEOUT=${A_TIMEOUT}" -D "COST=${A_COST}" -D "RESOURCE_LOCK=${A_RESOURCE_LOCK}"
            -P "${PROJECT_SOURCE_DIR}/cmake/KorvSuiteTests.cmake"
    VERBATIM)
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${name}_${tag}_include.cmake")
  file(WRITE "${_include}"
       "if(EXISTS \"${_ctest_file}\")\n  include(\"${_ctest_file}\")\n"
       "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

# korv_add_test_dir(<name> [GUI] [EACH_CASE] SOURCES_DIR <folder> [SOURCES <files>...]
#                   [DEPENDS <libraries>...] [TOOLS <programs>...] [TEST_FILTER <gtest filter>]
#                   [RESOURCE_LOCK <name>] [LOCKED_CASES <gtest filter>] [TIMEOUT <seconds>] [COST <n>])
# One GoogleTest program of every source in <folder> (or of SOURCES only), with the test helpers
# of tests/util; each test suite is a test of CTest, its cases run in one process (EACH_CASE: each
# case is one, for cases that run long). TOOLS are programs the tests run: they are built first and
# found through KORV_TOOLS_DIR. GUI test programs get Qt Widgets, moc and uic; every test program
# runs Qt headless. TEST_FILTER lists only the matching cases (cases that a test of its own runs
# differently, such as screenshots under Xvfb). RESOURCE_LOCK runs each suite apart from every other
# test that names the same resource: with LOCKED_CASES (a positive filter; TEST_FILTER then only
# negative) just the matching cases, so that the others still run beside everything. TIMEOUT gives
# each test its own limit; COST, how long a case takes, so that ctest starts long ones first on a
# build that has no timings yet.
function(korv_add_test_dir name)
  cmake_parse_arguments(A "GUI;EACH_CASE" "SOURCES_DIR;TEST_FILTER;TIMEOUT;RESOURCE_LOCK;LOCKED_CASES;COST"
                        "SOURCES;DEPENDS;TOOLS" ${ARGN})
  _korv_target_sources(_src)
  add_executable(${name} ${_src} ${PROJECT_SOURCE_DIR}/tests/TestEnvironment.cpp ${KORV_SANITIZER_SOURCES})
  _korv_headers(_headers ${A_SOURCES_DIR} ${_src})
  _korv_include_root(${name} ${A_SOURCES_DIR} PRIVATE ${_headers})
  target_link_libraries(${name} PRIVATE ${A_DEPENDS} korv_testutil GTest::gtest GTest::gmock GTest::gtest_main)
  _korv_project_code(${name} "${A_GUI}")
  _korv_unity(${name})
  # A test program ships nowhere: at -O1 GCC compiles it in two thirds of the time of -O2. The
  # libraries it tests keep the build's own options.
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O1)
  endif()
  if(A_TOOLS)
    add_dependencies(${name} ${A_TOOLS})
  endif()
  set(_options TIMEOUT "${A_TIMEOUT}" COST "${A_COST}")
  if(A_EACH_CASE)
    list(APPEND _options EACH_CASE)
  endif()
  if(A_LOCKED_CASES)
    if(NOT A_RESOURCE_LOCK)
      message(FATAL_ERROR "${name}: LOCKED_CASES without RESOURCE_LOCK")
    endif()
    set(_others "")
    if(A_TEST_FILTER)
      if(NOT A_TEST_FILTER MATCHES "^-")
        message(FATAL_ERROR "${name}: LOCKED_CASES takes only a negative TEST_FILTER")
      endif()
      string(SUBSTRING "${A_TEST_FILTER}" 1 -1 _others)
      set(_others ":${_others}")
    endif()
    _korv_register_tests(${name} free "-${A_LOCKED_CASES}${_others}" ${_options})
    _korv_register_tests(${name} locked "${A_LOCKED_CASES}${A_TEST_FILTER}" ${_options}
                         RESOURCE_LOCK ${A_RESOURCE_LOCK})
    return()
  endif()
  _korv_register_tests(${name} all "${A_TEST_FILTER}" ${_options} RESOURCE_LOCK "${A_RESOURCE_LOCK}")
endfunction()

# korv_add_gui_test(<name> SOURCES_DIR <folder> [SOURCES <files>...] [DEPENDS <libraries>...]
#                   [TOOLS <programs>...] [TEST_FILTER <gtest filter>])
function(korv_add_gui_test name)
  korv_add_test_dir(${name} GUI ${ARGN})
endfunction()
