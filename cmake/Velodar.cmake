# Shared build rules. A module is one folder of sources built into one static
# library; its headers are included by their path from the top of the tree
# ("platform/sync/Event.h"), so every module sees every other by the same name.

set(VELODAR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The fuzz build's compiler; it names the local-shadow warning differently.
  list(REMOVE_ITEM VELODAR_WARNINGS -Wshadow=local)
  list(APPEND VELODAR_WARNINGS -Wshadow-uncaptured-local)
endif()
if(VELODAR_WERROR)
  list(APPEND VELODAR_WARNINGS -Werror)
endif()

if(VELODAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build: every object carries the fuzzer's coverage and both
# sanitizers, so a report anywhere below a target stops its run; the fuzz
# targets alone link the fuzzer's driver (tests/fuzz).
if(VELODAR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELODAR_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Two classes of one name in one program share one vtable and crash at the
# first virtual call that lands in the other's table; no compiler sees it,
# as each object is sound on its own. With VELODAR_ODR_CHECK every object
# also carries its intermediate code (fat objects), and the programs marked
# by velodar_whole_program link through link-time optimisation, where the
# one-definition-rule check runs over the whole program and fails the link.
# Everything else (tests, tools) links the plain object code without it,
# which costs no more than a build without the check.
if(VELODAR_ODR_CHECK)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "VELODAR_ODR_CHECK needs GCC's link-time one-definition-rule check")
  endif()
  add_compile_options(-flto=auto -ffat-lto-objects)
  # The archives' index names only the symbols of the objects' machine code.
  # By default ar reads the intermediate code through the linker plugin and
  # also names the inline functions it holds but the machine code does not
  # define; a plain link then takes such a member once more for each of them
  # wherever the library is named again, and fails on its other symbols
  # (multiple definition). The whole-program link needs no more than this.
  foreach(_lang C CXX)
    set(CMAKE_${_lang}_ARCHIVE_CREATE "<CMAKE_AR> --plugin /dev/null qcs <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${_lang}_ARCHIVE_APPEND "<CMAKE_AR> --plugin /dev/null qs <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${_lang}_ARCHIVE_FINISH "")
  endforeach()
  set(_whole "$<BOOL:$<TARGET_PROPERTY:VELODAR_WHOLE_PROGRAM>>")
  # The warnings again, as link-time optimisation compiles the code once more.
  add_link_options("$<${_whole}:-flto=auto;-Wodr;-Werror=odr;-Werror=lto-type-mismatch;${VELODAR_WARNINGS}>"
                   "$<$<NOT:${_whole}>:-fno-lto>")
endif()

# velodar_whole_program(<target>): a program that ships (or stands in for
# one in the tests); checked as a whole under VELODAR_ODR_CHECK.
function(velodar_whole_program target)
  set_target_properties(${target} PROPERTIES VELODAR_WHOLE_PROGRAM ON)
endfunction()

# velodar_module(<name> <folder> [DEPS targets...])
# Builds library velodar_<name> from <folder>/*.cpp (relative to the calling
# CMakeLists). A folder without sources yet becomes an interface library.
function(velodar_module name folder)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.qrc)
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(velodar_${name} STATIC ${_src})
    target_include_directories(velodar_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(velodar_${name} PRIVATE ${VELODAR_WARNINGS})
    target_link_libraries(velodar_${name} PUBLIC ${M_DEPS})
  else()
    add_library(velodar_${name} INTERFACE)
    target_include_directories(velodar_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(velodar_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# velodar_tests(<name> <folder> [DEPS targets...] [LABELS labels...])
# Builds test_<name> from <folder>/*.cpp and registers every GoogleTest case
# with CTest. Nothing is built while the folder holds no sources.
function(velodar_tests name folder)
  cmake_parse_arguments(T "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(test_${name} ${_src})
  target_compile_options(test_${name} PRIVATE ${VELODAR_WARNINGS})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} velodar_testsupport GTest::gtest GTest::gmock Threads::Threads)
  set(_props "")
  if(T_LABELS)
    set(_props PROPERTIES LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 ${_props})
endfunction()
