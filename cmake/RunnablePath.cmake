# The path a test starts a built program by. In a cross build the program cannot be started
# directly, by a test or by a program under test, so the path names a small script beside it
# that runs it through CMAKE_CROSSCOMPILING_EMULATOR (exec: the script's process becomes the
# program's, so signals sent to it reach the program).
function(sondrix_runnable_path target out_var)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${out_var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(emulator "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND emulator "'${word}' ")
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}-emulated")
  file(GENERATE OUTPUT "${script}"
       CONTENT "#!/bin/sh\nexec ${emulator}'$<TARGET_FILE:${target}>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  set(${out_var} "${script}" PARENT_SCOPE)
endfunction()
