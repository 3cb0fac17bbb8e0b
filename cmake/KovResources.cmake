# kov_resources(TARGET <target> FILES a.rc b.rc ... [INCLUDE_DIRS dir ...])
# Compiles the resource scripts with tools/kovrc into one generated C++
# source that is built into <target>; the target's LoadString, FindResource
# and the dialog and menu loaders then find the table. All scripts of a
# target form one table: a string id defined twice is a build error.
function(kov_resources)
  cmake_parse_arguments(A "" "TARGET" "FILES;INCLUDE_DIRS" ${ARGN})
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
  add_custom_command(
    OUTPUT ${out}
    COMMAND kovrc -o ${out} -d ${out}.d ${incs} --name ${A_TARGET} ${files}
    DEPENDS kovrc ${files}
    DEPFILE ${out}.d
    COMMENT "Compiling resources of ${A_TARGET}"
    VERBATIM)
  target_sources(${A_TARGET} PRIVATE ${out})
  target_link_libraries(${A_TARGET} PRIVATE kovplatform)
endfunction()
