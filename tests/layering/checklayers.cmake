# Includes run down the layers, never up:
#   base <- engine client <- model <- ui (kit, pages), audio
#        <- screens (desktop, accounts, study, settings, update) <- shell <- app
# and the engine (core/) builds on base alone (and the dictionary schema in
# data/). A folder may include its own layer and any below it.
#
#   cmake -DROOT=<source tree> -P checklayers.cmake
#
# Prints every include that runs up a layer and fails if there is one.
if(NOT ROOT)
  message(FATAL_ERROR "checklayers: pass -DROOT=<source tree>")
endif()

# Ranks, lower first; the engine sits just above base and below the client.
set(layer_base 0)
set(layer_core 1)
set(layer_engine 2)
set(layer_model 3)
set(layer_ui 4)
set(layer_audio 4)
foreach(screen desktop accounts study settings update)
  set(layer_${screen} 5)
endforeach()
set(layer_shell 6)
set(layer_app 7)

set(folders)
foreach(name base engine model ui audio desktop accounts study settings update shell app)
  list(APPEND folders "src/${name}")
endforeach()
list(APPEND folders core)

set(upward 0)
foreach(folder IN LISTS folders)
  get_filename_component(name "${folder}" NAME)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([a-z_]+)/.*" "\\1" target "${line}")
      if(DEFINED layer_${target} AND layer_${target} GREATER layer_${name})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*).*" "\\1" header "${line}")
        message(STATUS "${source} includes ${header}: ${target}/ sits above ${name}/")
        math(EXPR upward "${upward} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(upward GREATER 0)
  message(FATAL_ERROR "${upward} include(s) run up a layer: move the shared piece down instead")
endif()
