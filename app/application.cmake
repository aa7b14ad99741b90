add_library(tidewell_app STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tidewell_app.cpp)
target_include_directories(tidewell_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tidewell_app PUBLIC tidewell_ui tidewell_skin tidewell_resources)

add_executable(tidewell ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(tidewell PRIVATE tidewell_app tidewell_version)
install(TARGETS tidewell RUNTIME DESTINATION bin)
