# cmake -DROOT=<folder> -P CheckEngineLayers.cmake: fails, naming the file and the line, when a
# file of the engine's layers under ROOT breaks the rule of cmake/LayerRules.cmake. The test
# EngineLayers runs it on the sources, so an include added to an existing file is caught
# without a new configure.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<folder> -P CheckEngineLayers.cmake")
endif()
qv_engine_breach(breach ${ROOT})
if(breach)
  # On a line of its own, as it is: a fatal error's text is wrapped.
  message(NOTICE "${breach}")
  message(FATAL_ERROR "the engine's layer rule is broken")
endif()
