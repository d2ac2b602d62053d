# What keeps a clean build short as the screens multiply: combined ("unity") compilation units per
# folder and a fast linker. Defines tavelo_unity(<target> <files-per-unit>).

# Unity units: the compile cost of a file here is mostly the Qt, JSON, coroutine and GoogleTest
# templates it instantiates, and a unit of several files instantiates them once. Units never mix
# folders, so file-local helpers (anonymous namespaces, statics) only have to differ in name from
# those of the same folder, which belongs to one area and one author at a time.
option(TAVELO_UNITY_BUILD "Compile the sources of each folder in a few combined units" ON)
if(TAVELO_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A unit includes its files, so GCC takes their anonymous-namespace types for a header's.
  add_compile_options(-Wno-subobject-linkage)
endif()

# tavelo_unity(<target> <files-per-unit>): splits each folder's .cpp files of the target, in name
# order, into units of at most <files-per-unit> files (evenly sized, so adding a file moves the
# boundaries of its own folder only). Generated sources stay units of their own.
function(tavelo_unity target size)
  if(NOT TAVELO_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(root ${target} SOURCE_DIR)
  set(keys)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${root}")
    file(RELATIVE_PATH relative "${root}" "${path}")
    if(relative MATCHES "^\\.\\./")
      continue()
    endif()
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${target}_${folder}" key)
    list(APPEND files_${key} "${path}")
    list(APPEND keys ${key})
  endforeach()
  if(NOT keys)
    return()
  endif()
  list(REMOVE_DUPLICATES keys)
  foreach(key IN LISTS keys)
    list(SORT files_${key})
    list(LENGTH files_${key} count)
    math(EXPR units "(${count} + ${size} - 1) / ${size}")
    set(index 0)
    foreach(path IN LISTS files_${key})
      math(EXPR unit "${index} * ${units} / ${count}")
      set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${key}_${unit})
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# The linker: GNU ld spends seconds on every sanitized test program; mold or lld link the same in a
# fraction of that. Whichever is installed is used (scripts/setup installs mold).
set(TAVELO_LINKER "" CACHE STRING "Linker for -fuse-ld= (empty: mold, else lld, else the default)")
if(NOT TAVELO_LINKER)
  include(CheckCXXSourceCompiles)
  foreach(candidate mold lld)
    string(TOUPPER ${candidate} upper)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${candidate})
    check_cxx_source_compiles("int main() { return 0; }" TAVELO_HAS_${upper})
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(TAVELO_HAS_${upper})
      set(TAVELO_LINKER ${candidate})
      break()
    endif()
  endforeach()
endif()
if(TAVELO_LINKER)
  add_link_options(-fuse-ld=${TAVELO_LINKER})
endif()

# The compiler cache: another clone of the same tree on this machine (the CI run beside a
# developer's build, a second worktree) compiles only what differs. Paths are taken relative to
# the checkout and the working folder is left out of the key, so a clone elsewhere hits; the
# precompiled headers are cacheable once their defines and time macros may be trusted (the build
# sets neither in a way a header would see). A fresh machine simply starts with an empty cache.
option(TAVELO_CCACHE "Compile through ccache when it is installed" ON)
find_program(TAVELO_CCACHE_PROGRAM ccache)
if(TAVELO_CCACHE AND TAVELO_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # One program path as the launcher, so that it also passes through to the Windows host's build.
  set(launcher ${CMAKE_BINARY_DIR}/ccache-launcher)
  file(CONFIGURE OUTPUT ${launcher} @ONLY CONTENT [[#!/bin/sh
export CCACHE_BASEDIR="@PROJECT_SOURCE_DIR@" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
exec "@TAVELO_CCACHE_PROGRAM@" "$@"
]])
  file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
