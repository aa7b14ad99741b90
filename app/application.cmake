# The registered skin service and the plain skin calls that reach it.
add_library(tidewell_skin_calls STATIC ${CMAKE_CURRENT_SOURCE_DIR}/skin_calls.cpp)
target_include_directories(tidewell_skin_calls PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tidewell_skin_calls PUBLIC tidewell_skin)

add_library(tidewell_app STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tidewell_app.cpp)
target_include_directories(tidewell_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tidewell_app PUBLIC tidewell_ui tidewell_skin_calls tidewell_skin tidewell_resources)

add_executable(tidewell ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(tidewell PRIVATE tidewell_app tidewell_version)
install(TARGETS tidewell RUNTIME DESTINATION bin)
