okb_add_fuzzer(ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini.cpp LIBS okb_platform
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/ini)
