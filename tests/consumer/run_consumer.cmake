# Installs the built core into a scratch prefix, then builds a small program
# against it with the consumer's own flags (FMA allowed, the compiler's
# default contraction), under each compiler given, and checks that it prints
# what the same program built inside the project printed: the same results,
# bit for bit.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${REFERENCE})
set(expected "${last_output}")
if(NOT expected MATCHES "contacts 2\ndigest [0-9a-f]+\n")
  message(FATAL_ERROR "the project's own build printed: ${expected}")
endif()

# Instructions past the machine's baseline only where the processor runs them.
set(march "")
if(EXISTS /proc/cpuinfo)
  file(READ /proc/cpuinfo cpuinfo)
  if(cpuinfo MATCHES " fma" AND cpuinfo MATCHES " avx2")
    set(march "-march=x86-64-v3")
  endif()
endif()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(cxx ${COMPILERS})
  get_filename_component(name ${cxx} NAME)
  set(dir ${WORK_DIR}/build-${name})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${dir} -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O2 ${march}" -DCMAKE_CXX_COMPILER=${cxx}
      -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
  run(${CMAKE_COMMAND} --build ${dir})
  run(${dir}/consumer)
  if(NOT last_output STREQUAL expected)
    message(FATAL_ERROR "built by ${name} with -O2 ${march} against the installed package it printed\n"
                        "${last_output}but the project's own build printed\n${expected}")
  endif()
  message(STATUS "${name} -O2 ${march}: ${last_output}")
endforeach()

# The same program compiled by hand, without CMake and so without the
# package's usage requirements: the compiler's own default contraction.
if(PLAIN_COMPILE)
  foreach(cxx ${COMPILERS})
    get_filename_component(name ${cxx} NAME)
    set(exe ${WORK_DIR}/plain-${name})
    separate_arguments(link UNIX_COMMAND "${LINK_FLAGS}")
    run(${cxx} -std=c++20 -O2 ${march} -I${prefix}/include ${SOURCE_DIR}/tests/consumer/consumer.cpp
        ${prefix}/lib/libboxbed_core.a ${link} -o ${exe})
    run(${exe})
    if(NOT last_output STREQUAL expected)
      message(FATAL_ERROR "compiled by hand with ${name} -O2 ${march} it printed\n"
                          "${last_output}but the project's own build printed\n${expected}")
    endif()
    message(STATUS "${name} -O2 ${march} by hand: ${last_output}")
  endforeach()
endif()

# A consumer that asks for fast-math is refused at compile time.
set(dir ${WORK_DIR}/build-fast-math)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${dir} -G ${GENERATOR}
                  "-DCMAKE_CXX_FLAGS=-O2 -ffast-math" -DCMAKE_PREFIX_PATH=${prefix}
                OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT "${out}${err}" MATCHES "fast-math")
  message(FATAL_ERROR "a consumer built with -ffast-math was not refused:\n${out}\n${err}")
endif()
