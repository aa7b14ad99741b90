# tidewell-cli: scheduled backups and restores from a shell, cron or a systemd timer, through the same jobs.
add_executable(tidewell-cli ${CMAKE_CURRENT_SOURCE_DIR}/tidewell_cli.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cli/cli_arguments.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/cli/cli_commands.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cli/cli_connection.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/cli/console_host.cpp)
target_include_directories(tidewell-cli PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli)
target_link_libraries(tidewell-cli PRIVATE tidewell_schedules tidewell_jobs tidewell_platform tidewell_version Threads::Threads)
install(TARGETS tidewell-cli RUNTIME DESTINATION bin)
