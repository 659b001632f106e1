# Every program of the client writes its log into temp/logs/ beside its own file,
# and the log refuses to start when that directory is missing.
function(porvalo_program_layout target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/temp/logs"
    VERBATIM)
endfunction()
