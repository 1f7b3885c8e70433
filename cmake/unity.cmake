# Compiling a folder's sources a few at a time as one file: most of the cost
# of a source here is the headers and templates it shares with its
# neighbours, so from an empty compiler cache this builds several times
# faster. Batches never cross a folder, so a file added or changed
# recompiles only its own folder's batches, and the names a file keeps to
# itself (static, anonymous namespace) need only differ from its folder's.
# A generated batch includes each source by its path from the batch, so a
# fresh clone compiles byte for byte the same lines and the compiler cache
# finds its objects; errors and sanitizer reports still name the source.
option(QZK_UNITY "Compile each folder's sources in batches (faster from an empty cache)" ON)
set(QZK_UNITY_BATCH 8 CACHE STRING "Most sources in one batch")
# Sources that compile alone because they take flags of their own (paths
# from the checkout, each with its reason). A name clash is no reason to be
# here: give the name one home, or a name of its own.
include(${CMAKE_CURRENT_LIST_DIR}/unity_alone.cmake)
# Sources another program builds again for itself (model_bake_o0 has every
# baker source) batch only among themselves: a batch mixing them with others
# would link the library's copies beside that program's own.
set(QZK_UNITY_APART "^pc/shim/bake/")

# Sets out_var to the files to compile for target in place of the sources
# given: with QZK_UNITY, C++ sources in generated batches, the rest as given.
function(qzk_unity_sources out_var target)
  if(NOT QZK_UNITY)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result "")
  set(by_dir "")
  foreach(src ${ARGN})
    file(RELATIVE_PATH from_top ${CMAKE_SOURCE_DIR} ${src})
    if(NOT src MATCHES "\\.cpp$" OR from_top IN_LIST QZK_UNITY_ALONE)
      list(APPEND result ${src})
      continue()
    endif()
    get_filename_component(dir ${src} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    set(apart "")
    if(from_top MATCHES "${QZK_UNITY_APART}")
      set(apart "_apart")
    endif()
    string(APPEND key "${apart}")
    list(APPEND by_dir ${key})
    list(APPEND "files_${key}" ${src})
    set("dir_${key}" ${dir})
    set("apart_${key}" "${apart}")
  endforeach()
  list(REMOVE_DUPLICATES by_dir)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  foreach(key ${by_dir})
    set(files ${files_${key}})
    list(SORT files)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir_${key}})
    string(MAKE_C_IDENTIFIER "${folder}" stem)
    string(APPEND stem "${apart_${key}}")
    list(LENGTH files count)
    set(index 0)
    set(batch 0)
    while(index LESS count)
      set(text "// Generated: these sources of ${folder}/ compiled as one.\n")
      set(taken 0)
      while(index LESS count AND taken LESS QZK_UNITY_BATCH)
        list(GET files ${index} src)
        file(RELATIVE_PATH rel ${out_dir} ${src})
        string(APPEND text "#include \"${rel}\"\n")
        math(EXPR index "${index} + 1")
        math(EXPR taken "${taken} + 1")
      endwhile()
      set(unity ${out_dir}/${stem}_${batch}.cpp)
      # Written only when its text changes, so a configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${unity} CONTENT "${text}" @ONLY)
      list(APPEND result ${unity})
      math(EXPR batch "${batch} + 1")
    endwhile()
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()
