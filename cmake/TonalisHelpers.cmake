find_package(Threads REQUIRED)

# A static library may be created before any source is known; CMake wants at
# least one, so each carries an empty translation unit.
set(TN_EMPTY_SOURCE ${CMAKE_CURRENT_LIST_DIR}/empty.cpp)

# Sources of the foundation, audio, formats and codecs areas: one list, two builds.
function(tn_core_sources)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    target_sources(tn_core PRIVATE ${abs})
    target_sources(sb_core PRIVATE ${abs})
  endforeach()
endfunction()

# A shared library exporting only the names in its export list.
function(tn_shared_library target map)
  get_filename_component(absmap ${map} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${absmap})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${absmap} -Wl,-Bsymbolic)
  # With clang the sanitizer runtime lives in the executable only, so a
  # sanitized library has undefined references to it until it is loaded.
  if(NOT TN_SANITIZE AND NOT TN_TSAN)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# GoogleTest executable registered with CTest.
function(tn_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tn_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

function(tn_add_bench)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
endfunction()

function(tn_add_fuzzer)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_options(${T_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${T_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-bin)
endfunction()
