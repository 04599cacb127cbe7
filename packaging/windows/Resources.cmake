# The resources of a Windows program: the editor's icon (drawn from packaging/qvsound.svg at the
# sizes Windows shows) and a version resource, compiled by windres into the program.
include_guard(GLOBAL)

find_program(QV_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QV_ICOTOOL icotool REQUIRED)

set(QV_WINDOWS_ICON ${PROJECT_BINARY_DIR}/windows/qvsound.ico)
set(icon_pngs)
foreach(size 16 24 32 48 64 256)
  set(png ${PROJECT_BINARY_DIR}/windows/icon-${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${QV_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
            ${PROJECT_SOURCE_DIR}/packaging/qvsound.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/qvsound.svg
    VERBATIM)
  list(APPEND icon_pngs ${png})
endforeach()
add_custom_command(
  OUTPUT ${QV_WINDOWS_ICON}
  COMMAND ${QV_ICOTOOL} -c -o ${QV_WINDOWS_ICON} ${icon_pngs}
  DEPENDS ${icon_pngs}
  VERBATIM)
add_custom_target(qvwindowsicon DEPENDS ${QV_WINDOWS_ICON})

# Gives target the icon and a version resource that names it description, its file filename.
function(qv_windows_resources target description filename)
  set(QV_RC_DESCRIPTION "${description}")
  set(QV_RC_FILENAME "${filename}")
  string(REPLACE "." "," QV_RC_VERSION_COMMAS "${PROJECT_VERSION}.0.0")
  set(QV_RC_ICON ${PROJECT_BINARY_DIR}/windows/qvsound.ico)
  set(rc ${PROJECT_BINARY_DIR}/windows/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/Program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${QV_RC_ICON})
  add_dependencies(${target} qvwindowsicon)
endfunction()
