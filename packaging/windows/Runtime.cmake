# The DLLs that the window's programs need beside them on Windows: Qt's libraries and plugins
# (from QV_WIN_QT) and the compiler's runtime, which Qt's DLLs link. They are copied into the
# build's bin/ (so that the programs and tests run from there) and installed with the programs.
include_guard(GLOBAL)

set(qt_dlls Qt6Core Qt6Gui Qt6Widgets)
set(qt_plugins platforms/qwindows styles/qwindowsvistastyle imageformats/qico)
set(runtime_dlls libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)

set(copies)
# Qt6Test and the offscreen platform serve only the tests: copied, not installed.
foreach(dll IN LISTS qt_dlls ITEMS Qt6Test)
  list(APPEND copies ${QV_WIN_QT}/bin/${dll}.dll .)
endforeach()
foreach(plugin IN LISTS qt_plugins ITEMS platforms/qoffscreen)
  get_filename_component(folder ${plugin} DIRECTORY)
  list(APPEND copies ${QV_WIN_QT}/plugins/${plugin}.dll ${folder})
endforeach()
set(runtime_paths)
foreach(dll IN LISTS runtime_dlls)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(path ${path} REALPATH)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "The runtime DLL ${dll} is not found")
  endif()
  list(APPEND copies ${path} .)
  list(APPEND runtime_paths ${path})
endforeach()

# The LGPL libraries of the engine as DLLs (scripts/build-win-deps.sh puts them in dll/ of its
# prefix): a program of the window links these, where a user can replace them; the others keep
# the static ones.
set(lgpl_dlls)
foreach(library SNDFILE:sndfile SOXR:soxr EBUR128:ebur128)
  string(REGEX REPLACE ":.*" "" package ${library})
  string(REGEX REPLACE ".*:" "" name ${library})
  set(import ${QV_WIN_DEPS}/dll/lib/lib${name}.dll.a)
  set(dll ${QV_WIN_DEPS}/dll/bin/lib${name}.dll)
  if(NOT EXISTS ${import} OR NOT EXISTS ${dll})
    message(FATAL_ERROR "The DLL of ${name} is missing: run scripts/build-win-deps.sh")
  endif()
  get_target_property(static PkgConfig::${package} INTERFACE_LINK_LIBRARIES)
  set(chosen "$<$<BOOL:$<TARGET_PROPERTY:QV_RUNTIME_DLLS>>:${import}>")
  foreach(item IN LISTS static)
    list(APPEND chosen "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:QV_RUNTIME_DLLS>>>:${item}>")
  endforeach()
  set_property(TARGET PkgConfig::${package} PROPERTY INTERFACE_LINK_LIBRARIES "${chosen}")
  list(APPEND copies ${dll} .)
  list(APPEND lgpl_dlls ${dll})
endforeach()

set(stamps)
while(copies)
  list(POP_FRONT copies source folder)
  get_filename_component(name ${source} NAME)
  set(target ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder}/${name})
  add_custom_command(
    OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${target}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND stamps ${target})
endwhile()
add_custom_target(qvwindowsruntime ALL DEPENDS ${stamps})

# What the programs need installed beside them.
foreach(dll IN LISTS qt_dlls)
  install(FILES ${QV_WIN_QT}/bin/${dll}.dll DESTINATION .)
endforeach()
foreach(plugin IN LISTS qt_plugins)
  get_filename_component(folder ${plugin} DIRECTORY)
  install(FILES ${QV_WIN_QT}/plugins/${plugin}.dll DESTINATION ${folder})
endforeach()
install(FILES ${runtime_paths} ${lgpl_dlls} DESTINATION .)

# Makes target a program of the window: linked with the runtime DLLs of Qt's, which are put
# beside it.
function(qv_window_program target)
  set_target_properties(${target} PROPERTIES QV_RUNTIME_DLLS ON)
  add_dependencies(${target} qvwindowsruntime)
endfunction()
