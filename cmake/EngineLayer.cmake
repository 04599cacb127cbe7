# The engine's layers, each a library of its own folder: platform, then archive, then
# workflows. A layer links only the layers below it, and its files include nothing from a layer
# above it nor any window library (cmake/LayerRules.cmake): the configure step refuses a file
# that does, and so does the test EngineLayers after every change.
include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)

function(qv_engine_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 QV "" "" "SOURCES;BELOW")
  add_library(${target} STATIC ${QV_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(below IN LISTS QV_BELOW)
    target_link_libraries(${target} PUBLIC qv${below})
  endforeach()

  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT "${QV_BELOW}" STREQUAL "${QV_LAYER_BELOW_${folder}}")
    message(FATAL_ERROR "${folder}/ links ${QV_BELOW}; cmake/LayerRules.cmake gives it "
                        "${QV_LAYER_BELOW_${folder}}")
  endif()
  # Sources of one system in a subfolder (platform/posix/, platform/win32/) keep the same rules.
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  qv_layer_breach(breach ${folder} "${folder};${QV_BELOW}" "${files}")
  if(breach)
    message(FATAL_ERROR "${breach}")
  endif()
endfunction()
