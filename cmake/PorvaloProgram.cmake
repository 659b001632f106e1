# Every program of the client finds its things beside its own file: the log
# in temp/logs/ (the log refuses to start when that directory is missing) and
# the pictures in recources/.
function(porvalo_program_layout target)
  add_dependencies(${target} porvalo_resources)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/temp/logs"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${PORVALO_RESOURCES_DIR}" "$<TARGET_FILE_DIR:${target}>/recources"
    VERBATIM)
endfunction()
