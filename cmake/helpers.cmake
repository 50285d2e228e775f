# Builds one GoogleTest executable per test file and registers it as FOLDER/NAME, so
# `ctest -R measure/` runs one subsystem.
function(crosswalk_add_test folder name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target test_${folder}_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target} TEST_PREFIX "${folder}/${name}/" DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "CROSSWALK_BIN_DIR=${PROJECT_BINARY_DIR}/bin")
endfunction()
