# The engine's layers, each a library of its own folder: platform, then archive, then
# workflows. A layer links only the layers below it, and its files include nothing from a layer
# above it nor any window library; the configure step refuses a file that does.

function(qv_engine_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 QV "" "" "SOURCES;BELOW")
  add_library(${target} STATIC ${QV_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(below IN LISTS QV_BELOW)
    target_link_libraries(${target} PUBLIC qv${below})
  endforeach()

  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(allowed ${folder} ${QV_BELOW})
  list(JOIN allowed ", " allowedText)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "include[ \t]*<Q")
        message(FATAL_ERROR "${file}: the engine includes no window library: ${line}")
      endif()
      if(line MATCHES "include[ \t]*\"([A-Za-z]+)/" AND NOT CMAKE_MATCH_1 IN_LIST allowed)
        message(FATAL_ERROR "${file}: ${folder}/ may include only from ${allowedText}: ${line}")
      endif()
    endforeach()
  endforeach()
endfunction()
