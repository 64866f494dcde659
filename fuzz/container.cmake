okb_add_fuzzer(container
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/container.cpp
  LIBS okb_engine
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/container)

# Writes the seed corpus (real containers made by our own writer):
#   container_corpus <folder>
add_executable(container_corpus ${CMAKE_CURRENT_LIST_DIR}/container_corpus.cpp)
target_link_libraries(container_corpus PRIVATE okb_engine)
