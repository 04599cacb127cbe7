# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model, for
# std::thread): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake. The prefix of the
# cross-built libraries (libsndfile, GoogleTest) comes in QV_WIN_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)

set(QV_WIN_DEPS "" CACHE PATH "Prefix of the cross-built libraries")
# The prefix of Qt cross-built for Windows (scripts/build-win-qt.sh): its packages are found
# inside the find root only, and its tools are the host's own Qt's.
set(QV_WIN_QT "" CACHE PATH "Prefix of Qt cross-built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE} ${QV_WIN_DEPS} ${QV_WIN_QT})
if(QV_WIN_QT)
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
# pkg-config finds the cross-built libraries only, never the system's own (the toolchain file is
# read again where the cache is not at hand: then the environment stays as it was).
if(QV_WIN_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${QV_WIN_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The programs need no DLL of the compiler beside them; those of the window share Qt's (one
# C++ runtime in the process): they have the target property QV_RUNTIME_DLLS.
set(qv_static_runtime "$<NOT:$<BOOL:$<TARGET_PROPERTY:QV_RUNTIME_DLLS>>>")
add_link_options("$<${qv_static_runtime}:-static>" "$<${qv_static_runtime}:-static-libgcc>"
                 "$<${qv_static_runtime}:-static-libstdc++>")

# The tests and the test discovery run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
