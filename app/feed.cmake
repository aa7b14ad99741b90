# tidewell-feed: the restore scripts' feeder of parallel clients, beside the programs that write the scripts.
add_executable(tidewell-feed ${CMAKE_CURRENT_SOURCE_DIR}/tidewell_feed.cpp)
target_link_libraries(tidewell-feed PRIVATE tidewell_dump tidewell_platform Threads::Threads)
install(TARGETS tidewell-feed RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tidewell)
