# The libraries of the application for Windows, cross-compiled with mingw-w64 (cmake/mingw-w64.cmake):
# those that scripts/windows-deps builds from Debian's sources; TAVELO_WINDOWS_DEPS is the folder it
# prints. The Windows build makes bin/data/app.so (the host's name for the application library, a
# DLL), its modules in bin/data/modules, tavelo.exe and the package (cmake/windows_package.cmake); no
# tests, back end or tools: the Linux build runs those, and drives this build's package under wine.
if(NOT TAVELO_WINDOWS_DEPS OR NOT EXISTS ${TAVELO_WINDOWS_DEPS}/prefixes)
  message(FATAL_ERROR "TAVELO_WINDOWS_DEPS must name the folder that scripts/windows-deps prints")
endif()
file(STRINGS ${TAVELO_WINDOWS_DEPS}/prefixes TAVELO_WINDOWS_PREFIXES)
list(APPEND CMAKE_PREFIX_PATH ${TAVELO_WINDOWS_PREFIXES})
list(APPEND CMAKE_FIND_ROOT_PATH ${TAVELO_WINDOWS_PREFIXES})
# Qt's build tools (moc, rcc) are the host's, of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

add_compile_definitions(UNICODE _UNICODE NOMINMAX)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(CURL CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PNG REQUIRED)
find_package(FlatBuffers CONFIG REQUIRED)
find_library(HPDF_LIBRARY NAMES hpdf REQUIRED)
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
find_library(QRENCODE_LIBRARY NAMES qrencode REQUIRED)
find_path(QRENCODE_INCLUDE_DIR qrencode.h REQUIRED)
add_library(PkgConfig::QRENCODE INTERFACE IMPORTED)
target_link_libraries(PkgConfig::QRENCODE INTERFACE ${QRENCODE_LIBRARY})
target_include_directories(PkgConfig::QRENCODE INTERFACE ${QRENCODE_INCLUDE_DIR})
# nlohmann-json is header-only: Debian's headers, through a folder of their own so that the rest of
# the host's /usr/include never reaches the cross compiler.
set(json_include ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${json_include})
file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${json_include})
