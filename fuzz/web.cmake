okb_add_fuzzer(web SOURCES ${CMAKE_CURRENT_LIST_DIR}/web.cpp LIBS okb_web
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/web)
find_package(nlohmann_json 3.10 REQUIRED)
target_link_libraries(web_replay PRIVATE nlohmann_json::nlohmann_json)
if(OKB_FUZZ)
  target_link_libraries(web PRIVATE nlohmann_json::nlohmann_json)
endif()
