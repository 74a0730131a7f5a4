# The generated part of test_engine_allheaders. Every header under engine/
# is compiled once on its own (one generated source per header, so a header
# that leans on an include it does not make fails the build) and once all
# together in one source (so two headers that declare the same name fail the
# build). The header list is globbed with CONFIGURE_DEPENDS: a new header is
# covered on the next build without touching this file. Included from
# tests/CMakeLists.txt after the test program is declared.
if(NOT TARGET test_engine_allheaders)
  return()
endif()

file(GLOB_RECURSE _engine_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/engine/*.h)
list(SORT _engine_headers)

set(_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/allheaders)
set(_gen_sources "")
set(_all_includes "")
set(_all_names "")
foreach(_header IN LISTS _engine_headers)
  string(MAKE_C_IDENTIFIER "${_header}" _id)
  set(_alone ${_gen_dir}/alone_${_id}.cpp)
  # file(CONFIGURE) leaves an unchanged file alone, so a new configure
  # rebuilds nothing that did not change.
  file(CONFIGURE OUTPUT ${_alone}
       CONTENT "// Generated: ${_header} compiles with nothing included before it.\n#include \"${_header}\"\n"
       @ONLY)
  list(APPEND _gen_sources ${_alone})
  string(APPEND _all_includes "#include \"${_header}\"\n")
  string(APPEND _all_names "    \"${_header}\",\n")
endforeach()

list(LENGTH _engine_headers _engine_header_count)
file(CONFIGURE OUTPUT ${_gen_dir}/AllEngineHeaders.cpp
     CONTENT "// Generated: every engine header in one translation unit.
${_all_includes}
#include <string>
#include <vector>

namespace velodar::test {

// The headers this program was built with, relative to the source tree.
std::vector<std::string> EngineHeadersBuiltIn() {
    return {
${_all_names}    };
}

} // namespace velodar::test
"
     @ONLY)
list(APPEND _gen_sources ${_gen_dir}/AllEngineHeaders.cpp)

target_sources(test_engine_allheaders PRIVATE ${_gen_sources})
target_compile_definitions(test_engine_allheaders PRIVATE VELODAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
