# Shared build rules. A module is one folder of sources built into one static
# library; its headers are included by their path from the top of the tree
# ("platform/sync/Event.h"), so every module sees every other by the same name.

set(VELODAR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
if(VELODAR_WERROR)
  list(APPEND VELODAR_WARNINGS -Werror)
endif()

if(VELODAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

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
