okb_add_fuzzer(loader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader.cpp
  LIBS okb_engine
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/loader)
