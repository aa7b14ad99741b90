# tidewell-cli: scheduled backups and restores from a shell, cron or a systemd timer, through the same jobs.
add_executable(tidewell-cli ${CMAKE_CURRENT_SOURCE_DIR}/tidewell_cli.cpp)
target_link_libraries(tidewell-cli PRIVATE tidewell_schedules tidewell_jobs tidewell_platform tidewell_version Threads::Threads)
install(TARGETS tidewell-cli RUNTIME DESTINATION bin)
