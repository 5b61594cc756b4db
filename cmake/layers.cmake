# How each folder's target states what it may include.
#
# Every header is included by its path from the project root
# ("brightness/sweep.h"), but no target sees the project root. Instead,
# brightness_headers(TARGET) puts symbolic links to the headers of the folder
# that calls it (that folder only, not its subfolders) into an include root of
# the target's own in the build tree, under the same path. A target thus finds
# its own headers and those of the targets it links, and no others:
# `platform/surface` cannot include "brightness/level_table.h" without linking
# `brightness`. A header reached only through a link's own links is still found
# by the compiler; tools/check_layers.sh rejects that and any other include of
# a target not linked directly, using the list of targets that
# brightness_write_layers() writes at the end of the configuration.

# Exposes the current folder's headers to TARGET (and, for a library, to what
# links it). A folder's headers belong to one library; the executables of a
# test or benchmark folder each expose that folder's headers to themselves.
function(brightness_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})  # no link left behind for a header since removed
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  set_property(TARGET ${target} PROPERTY BRIGHTNESS_HEADER_FOLDER ${folder})
endfunction()

# Lists the targets of DIRECTORY and of every folder below it in VARIABLE.
function(brightness_targets_below directory variable)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    brightness_targets_below(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${variable} ${targets} PARENT_SCOPE)
endfunction()

# Writes layers.txt into the build tree, one line per fact, fields split by
# tabs: "headers TARGET FOLDER TYPE", "links TARGET LINKED..." (its direct links)
# and "source TARGET FILE" for each source file in the source tree.
function(brightness_write_layers)
  brightness_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(folder ${target} BRIGHTNESS_HEADER_FOLDER)
    if(folder)
      string(APPEND lines "headers\t${target}\t${folder}\t${type}\n")
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    if(NOT links)
      set(links "")
    endif()
    list(JOIN links "\t" links)
    string(APPEND lines "links\t${target}\t${links}\n")
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${source} in_tree)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${source} generated)
      if(in_tree AND NOT generated AND source MATCHES "\\.(cc|h)$")
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        string(APPEND lines "source\t${target}\t${relative}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/layers.txt ${lines})
endfunction()
