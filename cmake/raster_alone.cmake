# Fails the build when a wide rasteriser object (built for AVX2 or AVX-512)
# defines a weak symbol: the linker keeps one copy of each for the whole
# program, so a shared inline function compiled there could be the one the
# baseline's callers run, on processors without those instructions.
# Run with -DNM=<nm> -DOBJECTS=<object;...>.
foreach(obj ${OBJECTS})
  execute_process(COMMAND ${NM} --defined-only --demangle ${obj} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${obj}: ${NM} failed (${rc})")
  endif()
  # The unwinder's reference to the personality routine is data, the same in
  # every object.
  string(REGEX MATCHALL "[^\n]* [WVu] [^\n]*" shared "${syms}")
  list(FILTER shared EXCLUDE REGEX " DW\\.ref\\.")
  if(shared)
    list(JOIN shared "\n" lines)
    message(FATAL_ERROR "${obj} defines symbols other objects may share, so other builds could run its "
      "instructions; give the rasteriser body its own copy of each:\n${lines}")
  endif()
endforeach()
