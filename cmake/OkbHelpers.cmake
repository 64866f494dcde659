# One helper per kind of target.

# okb_add_test(<name> SOURCES ... LIBS ... [WIDGET])
# A GoogleTest executable registered with CTest. WIDGET tests run under the
# offscreen platform so no X server is needed.
function(okb_add_test name)
  cmake_parse_arguments(T "WIDGET" "" "SOURCES;LIBS" ${ARGN})
  if(T_WIDGET)
    # One QApplication for the whole run; see tests/support/WidgetTestMain.cpp.
    add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/WidgetTestMain.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} okb_platform_qt Qt6::Test GTest::gtest GTest::gmock)
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # tests/support (defined after the rooms' folders; resolved at generation).
  target_link_libraries(${name} PRIVATE okb_test_support)
  target_compile_definitions(${name} PRIVATE
    OKB_SOURCE_DIR="${PROJECT_SOURCE_DIR}" OKB_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props)
  if(T_WIDGET)
    # One variable per property: the test discovery passes a property's value
    # on as a list, so "A=1;B=2" would reach the test as A=1 alone.
    set(props PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "LC_ALL=set:C.UTF-8")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST ${props})
endfunction()

# okb_add_fuzzer(<name> SOURCES ... LIBS ... [CORPUS dir])
# Always builds <name>_replay, which runs every file of the corpus through the
# target (a CTest test, and usable under gdb or valgrind); with OKB_FUZZ also
# builds the libFuzzer binary <name>.
function(okb_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  if(OKB_TESTS AND F_CORPUS)
    add_test(NAME ${name}_corpus COMMAND ${name}_replay ${F_CORPUS})
  endif()
  if(OKB_FUZZ)
    add_executable(${name} ${F_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  endif()
endfunction()
