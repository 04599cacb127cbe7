# The headers that most files of the tests and of the window include, parsed once per build
# instead of once per file: GoogleTest and the standard library for the tests of the engine and
# of qvagg, Qt Widgets and the standard library for the window and its tests. A target either
# makes its own (qv_precompile_headers) or takes those of one that does (qv_reuse_headers),
# which needs the same compiler options. With g++ only: clang (the fuzz build) refuses a
# header made under definitions that differ from those of the file that uses it. The engine
# never takes these, so that a missing include of its own still fails its build. Qt Test is
# not among them: the window's tests declare their own toString overloads before its templates.
option(QV_PRECOMPILED_HEADERS "Precompile the headers that the tests and the window share" ON)

set(QV_STANDARD_HEADERS
    <algorithm> <array> <chrono> <cstdint> <cstring> <filesystem> <functional> <map> <memory>
    <optional> <ostream> <set> <string> <thread> <utility> <vector>)
set(QV_PRECOMPILED_test <gtest/gtest.h> ${QV_STANDARD_HEADERS})
set(QV_PRECOMPILED_window
    <QAction> <QApplication> <QDir> <QFile> <QItemSelectionModel> <QLabel> <QLineEdit> <QMenu>
    <QMenuBar> <QMessageBox> <QObject> <QPlainTextEdit> <QProgressBar> <QPushButton>
    <QSortFilterProxyModel> <QString> <QStringList> <QTimer> <QWidget> ${QV_STANDARD_HEADERS})

# g++ before 13 loses the diagnostic pragmas of headers in a precompiled one, so the warnings
# that the standard library turns off for its own code come back in an optimized build: there,
# only from g++ 13 on.
if(QV_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND (CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 13 OR CMAKE_BUILD_TYPE STREQUAL "Debug"))
  set(QV_PRECOMPILE ON)
else()
  set(QV_PRECOMPILE OFF)
endif()

# The headers of KIND (test or window), precompiled for TARGET.
function(qv_precompile_headers target kind)
  if(QV_PRECOMPILE)
    target_precompile_headers(${target} PRIVATE ${QV_PRECOMPILED_${kind}})
  endif()
endfunction()

# The precompiled headers of FROM, used by each of the targets after it.
function(qv_reuse_headers from)
  if(QV_PRECOMPILE)
    foreach(target IN LISTS ARGN)
      target_precompile_headers(${target} REUSE_FROM ${from})
    endforeach()
  endif()
endfunction()
