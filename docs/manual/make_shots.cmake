# Writes the manual's screenshots: `sonorix --gallery` under the offscreen
# platform with a settings folder of its own, then fixed names for the two
# windows whose titles change with the song. The pictures are kept in CACHE
# and made again only when the program is newer, so an install followed by
# CPack's own install runs the gallery once.
#
#   cmake -DSONORIX=<program> -DCACHE=<folder> -DSHOTS=<folder> -P make_shots.cmake
if(NOT SONORIX OR NOT CACHE OR NOT SHOTS)
  message(FATAL_ERROR "make_shots: pass -DSONORIX=<program> -DCACHE=<folder> -DSHOTS=<folder>")
endif()
set(stamp ${CACHE}/.made)
if(NOT EXISTS ${stamp} OR ${SONORIX} IS_NEWER_THAN ${stamp})
  file(REMOVE_RECURSE ${CACHE})
  file(MAKE_DIRECTORY ${CACHE})
  set(home ${CACHE}/../.manual-shots-home)
  file(REMOVE_RECURSE ${home})
  file(MAKE_DIRECTORY ${home})
  # A screen wide enough for the main window's whole toolbar (the main
  # window opens at three quarters of it).
  set(ENV{QT_QPA_PLATFORM} "offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/shots_screen.json")
  set(ENV{SDL_AUDIODRIVER} dummy)
  set(ENV{XDG_CONFIG_HOME} ${home}/config)
  set(ENV{XDG_STATE_HOME} ${home}/state)
  execute_process(COMMAND ${SONORIX} --gallery ${CACHE} WORKING_DIRECTORY ${home}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors TIMEOUT 120)
  file(REMOVE_RECURSE ${home})
  if(NOT result EQUAL 0)
    message(WARNING "The manual's screenshots are not complete: ${errors}")
  endif()
  file(GLOB main_window "${CACHE}/* - Sonorix V*.png")
  file(GLOB track_properties "${CACHE}/Track Properties (*.png")
  foreach(pair "main_window;Main Window" "track_properties;Track Properties")
    list(GET pair 0 found)
    list(GET pair 1 name)
    list(LENGTH ${found} count)
    if(count EQUAL 1)
      file(RENAME ${${found}} "${CACHE}/${name}.png")
    endif()
  endforeach()
  file(TOUCH ${stamp})
endif()
file(REMOVE_RECURSE ${SHOTS})
file(GLOB pictures ${CACHE}/*.png)
file(COPY ${pictures} DESTINATION ${SHOTS})
