# The distribution's build flags, as dpkg-buildflags gives them with every hardening feature
# (stack protector, fortified functions, relocations read-only and bound at start), for the
# optimized builds that make the package; not with the sanitizers or the fuzzer, and not
# without optimization, which fortified functions need; nor for the cross-build for Windows,
# whose linker has none of these options.
option(QV_DISTRIBUTION_FLAGS "Build optimized builds with the flags of dpkg-buildflags" ON)
find_program(QV_DPKG_BUILDFLAGS dpkg-buildflags)
if(QV_DISTRIBUTION_FLAGS AND QV_DPKG_BUILDFLAGS AND NOT QV_SANITIZE AND NOT QV_FUZZ AND NOT WIN32
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${QV_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(QV_${kind} ${flags})
  endforeach()
  add_compile_options(${QV_CPPFLAGS} ${QV_CXXFLAGS})
  add_link_options(${QV_LDFLAGS})
  message(STATUS "Distribution build flags: ${QV_CPPFLAGS} ${QV_CXXFLAGS} ${QV_LDFLAGS}")
endif()
