# The toolkit's gallery: looked at by people, never installed.
add_executable(tidewell-gallery ${CMAKE_CURRENT_LIST_DIR}/tidewell_gallery.cpp)
target_link_libraries(tidewell-gallery PRIVATE tidewell_toolkit tidewell_skin tidewell_resources tidewell_version)
