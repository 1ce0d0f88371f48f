# Checks the direction of every include between the folders of src/: a
# library includes from its own folder and from what it uses, directly or
# through those, as the map in docs/ARCHITECTURE.md draws it; only src/ui
# includes Qt. The two programs (src/ui, src/cli) may include anything, and
# no library includes from them.
#
#   cmake -DSOURCE_DIR=<repository> -P scripts/check-layers.cmake
#
# ctest runs it as "layer_check". A folder added under src/ must be added to
# the table below (and to the map) before the check passes.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check-layers: pass -DSOURCE_DIR=<repository>")
endif()

# What each folder uses directly; "/" in a folder's name is "_" here.
set(uses_platform "")
set(uses_app platform)
set(uses_model app)
set(uses_codecs model)
set(uses_files model codecs)
set(uses_samples files)
set(uses_audio model platform)
set(uses_midi_output model platform)
set(uses_player audio samples files midi_output)
set(uses_demo model)
set(uses_module_export player)
set(uses_edit model files)
set(uses_tracker_editing edit audio)
set(uses_sample_editing edit samples audio)
set(uses_synth_editing edit samples audio)
set(uses_midi_messages edit midi_output)
set(uses_midi_patch_names files)
set(uses_midi_input midi_messages)
set(uses_shell edit)
set(programs ui cli)

# The layer key of a path below src/ ("midi/output/x.h" -> midi_output).
function(layer_of path out)
  string(REPLACE "/" ";" parts "${path}")
  list(GET parts 0 first)
  list(LENGTH parts count)
  if(first STREQUAL "midi" AND count GREATER 2)
    list(GET parts 1 second)
    set(${out} "midi_${second}" PARENT_SCOPE)
  else()
    set(${out} "${first}" PARENT_SCOPE)
  endif()
endfunction()

# The folder itself and everything it reaches through its uses.
function(reachable layer out)
  set(seen ${layer})
  set(work ${layer})
  while(work)
    list(POP_FRONT work next)
    foreach(used IN LISTS uses_${next})
      if(NOT used IN_LIST seen)
        list(APPEND seen ${used})
        list(APPEND work ${used})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h"
     "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.inc")
foreach(source IN LISTS sources)
  layer_of("${source}" layer)
  if(layer IN_LIST programs)
    continue()
  endif()
  if(NOT DEFINED uses_${layer})
    list(APPEND problems "src/${source}: folder \"${layer}\" is not in the layer table")
    continue()
  endif()
  reachable(${layer} allowed)
  file(STRINGS "${SOURCE_DIR}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "<(Q[A-Za-z]+|qt[A-Za-z]*)[/>]")
      list(APPEND problems "src/${source}: includes Qt (${CMAKE_MATCH_1}) outside src/ui")
    elseif(line MATCHES "\"([a-z_]+/[^\"]+)\"")
      set(target "${CMAKE_MATCH_1}")
      layer_of("${target}" used)
      if(NOT DEFINED uses_${used} AND NOT used IN_LIST programs)
        continue() # not one of our folders
      endif()
      if(NOT used IN_LIST allowed)
        list(APPEND problems "src/${source}: ${layer} may not include ${target}")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "Includes against the layer map (docs/ARCHITECTURE.md):\n${text}")
endif()
list(LENGTH sources count)
message(STATUS "check-layers: ${count} files, every include follows the layer map")
