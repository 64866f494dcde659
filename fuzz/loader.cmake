# These drive TOstrel, which reads through the container's file object.
if(EXISTS ${PROJECT_SOURCE_DIR}/container/OstrelKNBFile.cpp OR OKB_CONTAINER_STANDIN)
  okb_add_fuzzer(loader
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader.cpp
    LIBS okb_engine
    CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/loader)
endif()
