# velmora_test(NAME LABEL <subsystem> SOURCES ... LIBS ... [ENV VAR=VALUE ...] [SERIAL] [PREFIX P.])
# One GoogleTest program per suite; each case becomes a CTest test carrying
# the subsystem label, so `ctest -L archive` runs one subsystem. Test
# programs run off screen and silent (tests/test_environment.cpp). SERIAL
# runs each case alone, for cases that time a program against the wall clock.
include(GoogleTest)
function(velmora_test name)
  cmake_parse_arguments(T "SERIAL" "LABEL;PREFIX" "SOURCES;LIBS;ENV" ${ARGN})
  # The environment every test program starts with, compiled once; an
  # object library, so that its start-up code is linked in though nothing
  # refers to it.
  if(NOT TARGET velmora_test_environment)
    add_library(velmora_test_environment OBJECT ${PROJECT_SOURCE_DIR}/tests/test_environment.cpp)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_test_environment GTest::gtest GTest::gtest_main GTest::gmock)
  # One extra variable at most: the discovered tests' properties are written
  # into a script that cuts a list at its first semicolon.
  set(T_ENV_PROPERTY "")
  if(T_ENV)
    set(T_ENV_PROPERTY ENVIRONMENT "${T_ENV}")
  endif()
  set(T_SERIAL_PROPERTY "")
  if(T_SERIAL)
    set(T_SERIAL_PROPERTY RUN_SERIAL TRUE)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELMORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  # PREFIX tells apart the tests of a program built again from the same
  # sources under other conditions.
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABEL}" ${T_ENV_PROPERTY} ${T_SERIAL_PROPERTY})
endfunction()

# velmora_library(NAME SOURCES ... [PUBLIC_LIBS ...] [LIBS ...] [HEADERS ...]
#                  [FOLDERS ...]):
# a subsystem's static library, included as "<subsystem>/<header>.h".
# PUBLIC_LIBS are what the folder's headers include, and reach whoever links
# the library; LIBS only its own sources. A library's include root holds its
# own headers alone (HEADERS, or every .h and .inc of its folder, not of the
# folders below), so a folder that includes a header of a library it does
# not link fails to compile rather than depending on it unseen. FOLDERS
# names folders below whose sources belong to the same library (parts that
# call each other both ways); their headers are included as
# "<subsystem>/<folder>/<header>.h".
function(velmora_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;PUBLIC_LIBS;HEADERS;FOLDERS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_LIBS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^\\.\\.")
    # Test doubles and tools outside src/ see the whole tree.
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    return()
  endif()
  if(L_HEADERS)
    list(TRANSFORM L_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  else()
    file(GLOB L_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${L_HEADERS})
    cmake_path(GET header FILENAME file_name)
    file(CREATE_LINK ${header} ${root}/${folder}/${file_name} SYMBOLIC)
  endforeach()
  foreach(part ${L_FOLDERS})
    file(GLOB part_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${part}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/${part}/*.inc)
    file(MAKE_DIRECTORY ${root}/${folder}/${part})
    foreach(header ${part_headers})
      cmake_path(GET header FILENAME file_name)
      file(CREATE_LINK ${header} ${root}/${folder}/${part}/${file_name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${name} PUBLIC ${root})
endfunction()

# velmora_benchmark(NAME SOURCES ... LIBS ...): a program that prints
# `key: value` lines, built by the `benchmarks` target and by the default
# build (so that a fresh clone's build can run them), except in the fuzzing
# build, whose instrumented programs measure nothing worth having.
if(NOT TARGET benchmarks)
  add_custom_target(benchmarks)
endif()
function(velmora_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  set(B_EXCLUDE "")
  if(VELMORA_FUZZ)
    set(B_EXCLUDE EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${B_EXCLUDE} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  add_dependencies(benchmarks ${name})
endfunction()

# velmora_fuzzer(NAME SOURCES ... LIBS ... SEEDS <dir> ...): a libFuzzer
# target, built by the `fuzzers` target and run by fuzz/run for a given
# number of seconds. SEEDS (folders of inputs, relative to the calling
# CMakeLists.txt) are required; their paths are written to
# fuzz-seeds/NAME.txt in the build tree, where fuzz/run finds them.
if(NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(velmora_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT F_SEEDS)
    message(FATAL_ERROR "fuzz target ${name} names no SEEDS folder")
  endif()
  set(seed_list "")
  foreach(dir ${F_SEEDS})
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE seed_dir)
    file(GLOB seed_files "${seed_dir}/*")
    if(NOT seed_files)
      message(FATAL_ERROR "fuzz target ${name}: seed folder ${seed_dir} is missing or empty")
    endif()
    string(APPEND seed_list "${seed_dir}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz-seeds/${name}.txt "${seed_list}")
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${name})
endfunction()
