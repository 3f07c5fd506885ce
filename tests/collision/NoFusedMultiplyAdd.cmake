# Fails when the core's machine code holds a fused multiply-add anywhere: one
# would round once where the precision rule rounds twice, and every path of
# the generators must give the same bits. Run as
#   cmake -DOBJDUMP=... -DLIBRARY=... -P NoFusedMultiplyAdd.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not disassemble ${LIBRARY}")
endif()
string(REGEX MATCHALL "\tv?fn?m(add|sub)[a-z0-9]*" found "${code}")
list(LENGTH found count)
if(count GREATER 0)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "${count} fused multiply-add instructions in ${LIBRARY}: ${found}")
endif()
string(REGEX MATCHALL "\tv(add|mul|cvtps2)pd" vector "${code}")
list(LENGTH vector vectorCount)
message(STATUS "no fused multiply-add among ${vectorCount} packed double additions, products and conversions")
