# kov_resources(TARGET <target> FILES a.rc b.rc ... [INCLUDE_DIRS dir ...] [IDS <name>.h]
#               [PLATFORM_OF_PROGRAM])
# Compiles the resource scripts with tools/kovrc into one generated C++
# source that is built into <target>; the target's LoadString, FindResource
# and the dialog and menu loaders then find the table. All scripts of a
# target form one table: a string id defined twice is a build error.
# IDS: kovrc also writes <name>.h with each id a script names
# (`#define IDS_... 4807` in the script itself); code that loads those
# strings and templates links the interface target <target>_ids and names
# them from that header, so a renumbered or removed one stops the build.
# PLATFORM_OF_PROGRAM: the library does not link the platform; its table
# registers with the platform of the program that loads it (a program that
# carries the platform in itself, kov_platform_linked_in, and loads the
# library from a folder without libkovplatform.so).
function(kov_resources)
  cmake_parse_arguments(A "PLATFORM_OF_PROGRAM" "TARGET;IDS" "FILES;INCLUDE_DIRS" ${ARGN})
  if(NOT A_TARGET OR NOT A_FILES)
    message(FATAL_ERROR "kov_resources needs TARGET and FILES")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}_resources.cpp)
  set(files)
  foreach(f IN LISTS A_FILES)
    get_filename_component(abs ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${abs})
  endforeach()
  set(incs -I ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(d IN LISTS A_INCLUDE_DIRS)
    get_filename_component(absd ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND incs -I ${absd})
  endforeach()
  set(outputs ${out})
  set(ids_args)
  if(A_IDS)
    set(ids_dir ${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}_ids)
    file(MAKE_DIRECTORY ${ids_dir})
    list(APPEND outputs ${ids_dir}/${A_IDS})
    set(ids_args -H ${ids_dir}/${A_IDS})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND kovrc -o ${out} -d ${out}.d ${ids_args} ${incs} --name ${A_TARGET} ${files}
    DEPENDS kovrc ${files}
    DEPFILE ${out}.d
    COMMENT "Compiling resources of ${A_TARGET}"
    VERBATIM)
  target_sources(${A_TARGET} PRIVATE ${out})
  if(NOT A_PLATFORM_OF_PROGRAM)
    target_link_libraries(${A_TARGET} PRIVATE kovplatform)
  endif()
  if(A_IDS)
    add_custom_target(${A_TARGET}_ids_header DEPENDS ${outputs})
    add_dependencies(${A_TARGET} ${A_TARGET}_ids_header)
    add_library(${A_TARGET}_ids INTERFACE)
    target_include_directories(${A_TARGET}_ids INTERFACE ${ids_dir})
    add_dependencies(${A_TARGET}_ids ${A_TARGET}_ids_header)
  endif()
endfunction()
