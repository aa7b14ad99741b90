# tidewell-skin, the skin store inspector.
add_executable(tidewell-skin ${CMAKE_CURRENT_LIST_DIR}/tidewell_skin.cpp)
target_link_libraries(tidewell-skin PRIVATE tidewell_skin tidewell_version)
# build imports the built-in skin.
target_link_libraries(tidewell-skin PRIVATE tidewell_resources)
install(TARGETS tidewell-skin RUNTIME DESTINATION bin)
