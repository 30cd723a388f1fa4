# The fuzz targets (fuzz/, a clang project of its own) built with the main build, and one
# regression test per target that runs it once over its checked-in corpus.
function(bexol_fuzz_regression)
  if(BEXOL_SANITIZE OR BEXOL_TSAN)
    return()  # the fuzz build carries its own sanitizers
  endif()
  find_program(BEXOL_FUZZ_CXX clang++-14)
  find_program(BEXOL_FUZZ_CC clang-14)
  if(NOT BEXOL_FUZZ_CXX OR NOT BEXOL_FUZZ_CC)
    message(WARNING "clang-14 not found: the fuzz targets and their corpus tests are left out")
    return()
  endif()
  include(ExternalProject)
  set(binary ${CMAKE_BINARY_DIR}/fuzz)
  ExternalProject_Add(bexol_fuzz
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
    BINARY_DIR ${binary}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${BEXOL_FUZZ_CXX} -DCMAKE_C_COMPILER=${BEXOL_FUZZ_CC}
               -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEXOL_WERROR=${BEXOL_WERROR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(target ${source} NAME_WE)
    string(REGEX REPLACE "_fuzzer$" "" name ${target})
    # -runs=0: every corpus input once, no fuzzing.
    add_test(NAME fuzz_corpus.${name}
             COMMAND ${binary}/${target} -runs=0 ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_corpus.${name} PROPERTIES LABELS fuzz TIMEOUT 300
                         ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endforeach()
endfunction()
