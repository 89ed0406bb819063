# Compiles one managed assembly ahead of time with the runtime's own compiler, its report kept
# in <IMAGE>.log and shown only when it fails (run by morix_player_data_folder's PRECOMPILED):
#   cmake -DMONO=<mono> -DSEARCH_PATH=<folders> -DASSEMBLY=<file> -DIMAGE=<image> -P MorixCompileAhead.cmake
# The compiler's intermediate files have fixed names: one folder per image keeps parallel
# compiles apart.
set(work_folder ${IMAGE}.work)
file(MAKE_DIRECTORY ${work_folder})
# The player suspends its threads preemptively: the images are compiled for that, without
# the polls cooperative suspension would need.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env MONO_THREADS_SUSPEND=preemptive MONO_PATH=${SEARCH_PATH}
    ${MONO} --aot=outfile=${IMAGE},temp-path=${work_folder} ${ASSEMBLY}
  OUTPUT_FILE ${IMAGE}.log ERROR_FILE ${IMAGE}.log
  RESULT_VARIABLE result)
file(REMOVE_RECURSE ${work_folder})
if(NOT result EQUAL 0)
  file(READ ${IMAGE}.log report)
  message(FATAL_ERROR "Compiling ${ASSEMBLY} ahead of time failed (${result}):\n${report}")
endif()
