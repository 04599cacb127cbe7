# The rule of the engine's layers, for the configure step and the EngineLayers test alike: a
# file of a layer includes no window library, and from the program's folders only its own
# layer's and those below it ("archive/AggFormat.h"). An include that climbs out of its folder
# ("../workflows/EditSession.h") or starts at the root ("/...") could reach any layer, so it is
# refused too. A file of the folder itself ("Local.h") is its own layer's.

# Sets ${result} to the first breach of the rule in files, one text naming file and line, or
# to "" when there is none. folder is the layer's folder name, allowed the layers it may use.
function(qv_layer_breach result folder allowed files)
  list(JOIN allowed ", " allowedText)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "include[ \t]*<Q")
        set(${result} "${file}: the engine includes no window library: ${line}" PARENT_SCOPE)
        return()
      endif()
      if(NOT line MATCHES "include[ \t]*\"([^\"]*)\"")
        continue()
      endif()
      set(path "${CMAKE_MATCH_1}")
      if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^[/\\\\]" OR path MATCHES "\\\\")
        set(${result} "${file}: ${folder}/ includes by folder names only: ${line}" PARENT_SCOPE)
        return()
      endif()
      if(path MATCHES "^([^/]+)/" AND NOT CMAKE_MATCH_1 IN_LIST allowed)
        set(${result} "${file}: ${folder}/ may include only from ${allowedText}: ${line}"
            PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${result} "" PARENT_SCOPE)
endfunction()

# The layers, each with those it may include from besides itself.
set(QV_ENGINE_LAYERS platform archive workflows)
set(QV_LAYER_BELOW_platform "")
set(QV_LAYER_BELOW_archive platform)
set(QV_LAYER_BELOW_workflows archive platform)

# Sets ${result} to the first breach in the engine's layers under root, or "", the sources of
# one system in a subfolder (platform/posix/) included.
function(qv_engine_breach result root)
  foreach(folder IN LISTS QV_ENGINE_LAYERS)
    file(GLOB_RECURSE files ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
    qv_layer_breach(breach ${folder} "${folder};${QV_LAYER_BELOW_${folder}}" "${files}")
    if(breach)
      set(${result} "${breach}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} "" PARENT_SCOPE)
endfunction()
