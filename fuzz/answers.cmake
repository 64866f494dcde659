okb_add_fuzzer(answers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/answers.cpp
  LIBS okb_cli
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/answers)
