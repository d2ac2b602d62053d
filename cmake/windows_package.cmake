# The Windows build's package (see windows_libraries.cmake): the folder a person starts
# (package/tavelo) and its zip (tavelo-windows.zip), made by the target windows_package.
add_subdirectory(src/host/win32 host)

# The package: tavelo.exe with the DLLs it and the application need beside it (the host loads
# data\app.so with its own folder and the program's in the search; the modules find theirs there
# too), Qt's Windows platform plug-in, style, image formats and TLS back end (Schannel), and the
# application under data\.
set(package_dir ${CMAKE_BINARY_DIR}/package/tavelo)
set(qt_prefix ${QT6_INSTALL_PREFIX})
set(runtime_dlls)
foreach(prefix IN LISTS TAVELO_WINDOWS_PREFIXES)
  file(GLOB found ${prefix}/bin/*.dll ${prefix}/lib/*.dll)
  list(APPEND runtime_dlls ${found})
endforeach()
list(FILTER runtime_dlls EXCLUDE REGEX "/(Qt6(Test|Sql|OpenGL|OpenGLWidgets|PrintSupport|Xml|DBus)|qcoro6?(Test|Qml|Quick|WebSockets)).*\\.dll$")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(WINPTHREAD_DLL libwinpthread-1.dll PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH REQUIRED)
find_file(ZLIB_DLL zlib1.dll PATHS /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin NO_DEFAULT_PATH REQUIRED)
list(APPEND runtime_dlls ${libstdcxx} ${libgcc} ${WINPTHREAD_DLL} ${ZLIB_DLL})

# Debug symbols stay in the build; the package carries stripped copies (a third of the size).
set(strip_script ${CMAKE_BINARY_DIR}/strip_package.cmake)
file(WRITE ${strip_script} "file(GLOB_RECURSE binaries \${DIR}/*.dll \${DIR}/*.exe \${DIR}/*.so)
execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \${binaries} COMMAND_ERROR_IS_FATAL ANY)\n")

add_custom_target(windows_package ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_dir}/data/modules ${package_dir}/platforms
          ${package_dir}/imageformats ${package_dir}/styles ${package_dir}/tls
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tavelo> ${runtime_dlls} ${package_dir}/
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_prefix}/plugins/platforms/qwindows.dll ${package_dir}/platforms/
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_prefix}/plugins/imageformats/qjpeg.dll ${qt_prefix}/plugins/imageformats/qgif.dll
          ${qt_prefix}/plugins/imageformats/qico.dll ${package_dir}/imageformats/
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_prefix}/plugins/styles/qwindowsvistastyle.dll ${package_dir}/styles/
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_prefix}/plugins/tls/qschannelbackend.dll ${package_dir}/tls/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:app> ${package_dir}/data/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_BINARY_DIR}/bin/data/modules ${package_dir}/data/modules
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_dir}/data/assets
  COMMAND ${CMAKE_COMMAND} -D DIR=${package_dir} -P ${strip_script}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package
          ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/tavelo-windows.zip --format=zip tavelo
  DEPENDS tavelo app app_modules
  COMMENT "Packing tavelo-windows.zip"
  VERBATIM)
