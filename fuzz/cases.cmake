okb_add_fuzzer(cases SOURCES ${CMAKE_CURRENT_LIST_DIR}/cases.cpp LIBS okb_consultation
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/cases)
