okb_add_fuzzer(lint
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lint.cpp
  LIBS okb_lint
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/loader)
