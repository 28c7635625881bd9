# Layer rules the configure step enforces, run once every target exists:
#
#   velmora_check_layers(TOP <target> BELOW <folder>)
#
# - a source file is compiled into one target only: a second copy is built
#   against another target's include roots and libraries, and a fix to the
#   first reaches the second only by luck. A shared part is a library.
# - no library defined under <folder> (the subsystems) links <target> (the
#   top, the shell), directly or through another library: nothing below the
#   top may depend on it.
# A broken rule stops the configure step with every offender named.

# The targets of `dir` and of every folder below it.
function(_velmora_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    _velmora_targets_below(${child} child_targets)
    list(APPEND targets ${child_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The compiled sources of a target, as absolute paths.
function(_velmora_compiled_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(result "")
  if(sources)
    foreach(source ${sources})
      # Generator expressions (objects of other targets) and headers are
      # not compiled here.
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      list(APPEND result ${path})
    endforeach()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Whether `target` links `top`, through its own or its libraries' links.
# `seen` names the targets already walked, so that a cycle of static
# libraries ends.
function(_velmora_links target top seen out)
  set(found FALSE)
  set(links "")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND links ${own})
    endif()
  endif()
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  if(public)
    list(APPEND links ${public})
  endif()
  list(APPEND seen ${target})
  foreach(link ${links})
    # $<LINK_ONLY:x> is how CMake records a private link of a static library.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link STREQUAL top)
      set(found TRUE)
      break()
    endif()
    if(TARGET ${link} AND NOT link IN_LIST seen)
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(NOT imported)
        _velmora_links(${link} ${top} "${seen}" below)
        if(below)
          set(found TRUE)
          break()
        endif()
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(velmora_check_layers)
  cmake_parse_arguments(C "" "TOP;BELOW" "" ${ARGN})
  _velmora_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(problems "")

  foreach(target ${targets})
    _velmora_compiled_sources(${target} sources)
    foreach(source ${sources})
      string(MD5 key "${source}")
      if(DEFINED owner_${key})
        string(APPEND problems "\n  ${source} is compiled into ${owner_${key}} and ${target}")
      else()
        set(owner_${key} ${target})
      endif()
    endforeach()
  endforeach()

  cmake_path(ABSOLUTE_PATH C_BELOW BASE_DIRECTORY ${CMAKE_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE below_dir)
  foreach(target ${targets})
    if(target STREQUAL C_TOP)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX below_dir ${dir} NORMALIZE inside)
    if(NOT inside OR NOT type MATCHES "_LIBRARY$")
      continue()
    endif()
    _velmora_links(${target} ${C_TOP} "" links_top)
    if(links_top)
      string(APPEND problems "\n  ${target} (in ${dir}) links ${C_TOP}, which stands above it")
    endif()
  endforeach()

  if(problems)
    message(FATAL_ERROR "The layers are broken:${problems}")
  endif()
endfunction()
