# Proves the application's include order: cmake -DSOURCE_DIR=<checkout>/src/app -P check_layers.cmake
#
# Every quoted #include of src/app is read. A folder includes its own level or lower ones, never a
# higher one:
#   utils < models < providers, services < widgets < screens < the root (tavelo_app), engine, modules
# (modules implement the interfaces of the levels below and are loaded, not included). An area of
# screens/ includes another area only for a screen to open: its <name>_screen.h or <name>_page.h,
# which declares the screen's class (<Name>Screen or <Name>Page).
# Prints each breach and fails when there is one.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR (src/app) is not set")
endif()

set(level_utils 0)
set(level_models 1)
set(level_providers 2)
set(level_services 2)
set(level_widgets 3)
set(level_screens 4)
set(level_root 5)
set(level_engine 5)
set(level_modules 5)

# The level folder of a path relative to src/app ("root" for the files at the top).
function(folder_of path result)
  if(path MATCHES "^([a-z_]+)/")
    set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${result} root PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(breaches 0)
set(checked 0)
foreach(file IN LISTS files)
  folder_of(${file} from)
  if(NOT DEFINED level_${from})
    message(SEND_ERROR "${file}: folder ${from} has no level in check_layers.cmake")
    math(EXPR breaches "${breaches} + 1")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" target "${line}")
    # A name without a folder is the including file's neighbour (or a generated .moc file).
    if(NOT target MATCHES "/" AND NOT EXISTS ${SOURCE_DIR}/${target})
      continue()
    endif()
    if(NOT EXISTS ${SOURCE_DIR}/${target})
      continue() # outside src/app: Qt, the engine interface
    endif()
    math(EXPR checked "${checked} + 1")
    folder_of(${target} to)
    if(NOT DEFINED level_${to})
      message(SEND_ERROR "${file}: includes ${target}, whose folder has no level")
      math(EXPR breaches "${breaches} + 1")
    elseif(level_${to} GREATER level_${from})
      message(SEND_ERROR "${file}: ${from} includes ${target} of the higher ${to}")
      math(EXPR breaches "${breaches} + 1")
    elseif(from STREQUAL "screens" AND to STREQUAL "screens")
      string(REGEX MATCH "^screens/([^/]+)/" _ ${file})
      set(from_area ${CMAKE_MATCH_1})
      string(REGEX MATCH "^screens/([^/]+)/" _ ${target})
      set(to_area ${CMAKE_MATCH_1})
      if(NOT from_area STREQUAL to_area)
        set(pages)
        if(target MATCHES "_(screen|page)s?\\.h$")
          file(STRINGS ${SOURCE_DIR}/${target} pages REGEX "^class [A-Za-z]+(Screen|Page)[ :]")
        endif()
        if(NOT pages)
          message(SEND_ERROR "${file}: screens/${from_area} includes ${target}, which declares no screen "
                             "(shared rules belong in models/ or utils/)")
          math(EXPR breaches "${breaches} + 1")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no includes found under ${SOURCE_DIR}")
endif()
if(breaches GREATER 0)
  message(FATAL_ERROR "${breaches} include(s) break the layer order")
endif()
message(STATUS "layers: ${checked} includes of ${SOURCE_DIR} keep the order")
