# The test service as a program (velodar-testservice), for running it by
# hand. Included from tests/CMakeLists.txt.
add_executable(velodar-testservice ${CMAKE_CURRENT_LIST_DIR}/ServiceMain.cpp)
target_compile_options(velodar-testservice PRIVATE ${VELODAR_WARNINGS})
target_link_libraries(velodar-testservice PRIVATE velodar_testservice)
