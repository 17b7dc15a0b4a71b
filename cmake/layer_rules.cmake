# The rules that keep the tree the layer diagram. One folder is one library: src/NAME/ is
# vandara_NAME, made by vandara_library from every source in that folder and from nothing else.
# The libraries link one way, each only to libraries before it in vandara_layers, so no cycle can
# form among them; a file includes headers of its own folder and of the libraries its library
# links, so a file that sits in a lower library's folder is found; each folder's test program
# (tests/NAME/, NAME_tests) links its folder's library and those below it, never one above, and
# its files include by the same rule; no folder of tests goes unbuilt. vandara_check_layers,
# called once every target is defined, stops the configure with the folder, file, include or link
# named.

# A folder's library: every source of the folder, include paths "NAME/file.h", and the libraries
# below it that it uses (LINKS).
function(vandara_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_LINKS})
endfunction()

# The folders of the libraries, in the order of vandara_layers.
function(vandara_add_libraries)
  foreach(library IN LISTS vandara_layers)
    string(REGEX REPLACE "^vandara_" "" folder ${library})
    add_subdirectory(src/${folder})
  endforeach()
endfunction()

# Every target defined in a directory and the directories below it.
function(vandara_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vandara_targets_in(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project's targets a target links, directly or through others.
function(vandara_linked target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(links ${current} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(TARGET ${link} AND link MATCHES "^vandara_" AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Each header a file of `folder` includes from a library's folder ("NAME/file.h") must be of
# `target`'s own library or of one that `target` links.
function(vandara_check_includes target folder own)
  vandara_linked(${target} linked)
  list(APPEND linked ${own})
  list(FIND vandara_layers "${own}" level)
  file(GLOB files ${folder}/*.h ${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"(([^\"/]+)/[^\"]*)\".*$" "\\1;\\2" parts "${line}")
      list(GET parts 0 header)
      list(GET parts 1 name)
      set(library vandara_${name})
      list(FIND vandara_layers ${library} includedLevel)
      if(includedLevel EQUAL -1 OR library IN_LIST linked)
        continue()
      endif()
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
      if(level EQUAL -1 OR includedLevel LESS level)
        message(FATAL_ERROR "${shown} includes \"${header}\" of ${library}, which ${target} does not "
                            "link: add it to the links of ${target}")
      endif()
      message(FATAL_ERROR "${shown} includes \"${header}\" of ${library}, which stands above ${own}: "
                          "the file belongs to a library at or above ${library}, in its folder")
    endforeach()
  endforeach()
endfunction()

# A library: in the list, made in its own folder from that folder's sources only, linking only
# libraries below it, its files including by the rule.
function(vandara_check_library target)
  list(FIND vandara_layers ${target} level)
  if(level EQUAL -1)
    message(FATAL_ERROR "${target} has no place in vandara_layers (cmake/layers.cmake)")
  endif()
  string(REGEX REPLACE "^vandara_" "" name ${target})
  set(folder ${PROJECT_SOURCE_DIR}/src/${name})
  get_target_property(made ${target} SOURCE_DIR)
  if(NOT made STREQUAL folder)
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${made})
    message(FATAL_ERROR "${target} is made in ${shown}/: its folder is src/${name}/, and a folder "
                        "is one library's")
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
    get_filename_component(dir ${path} DIRECTORY)
    if(NOT dir STREQUAL folder)
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${path})
      message(FATAL_ERROR "${target} takes ${shown} from outside its folder src/${name}/: a library "
                          "is made from its own folder's sources only")
    endif()
  endforeach()
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    list(FIND vandara_layers "${link}" linkLevel)
    if(NOT linkLevel EQUAL -1 AND linkLevel GREATER_EQUAL level)
      message(FATAL_ERROR "${target} links ${link}, which is not below it in vandara_layers")
    endif()
  endforeach()
  vandara_check_includes(${target} ${folder} ${target})
endfunction()

# A folder's test program: no library above the folder's, its files including by the rule.
function(vandara_check_test_program target name)
  set(own vandara_${name})
  list(FIND vandara_layers ${own} level)
  vandara_linked(${target} linked)
  foreach(link IN LISTS linked)
    list(FIND vandara_layers ${link} linkLevel)
    if(linkLevel GREATER level)
      message(FATAL_ERROR "${target} links ${link}, which is above ${own}")
    endif()
  endforeach()
  vandara_check_includes(${target} ${PROJECT_SOURCE_DIR}/tests/${name} ${own})
endfunction()

function(vandara_check_layers)
  # One folder, one library: every folder of src/ is one in the list.
  file(GLOB entries LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/*)
  foreach(entry IN LISTS entries)
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry} AND NOT vandara_${name} IN_LIST vandara_layers)
      message(FATAL_ERROR "src/${name}/ is the folder of no library: vandara_${name} has no place in "
                          "vandara_layers (cmake/layers.cmake)")
    endif()
  endforeach()

  # The libraries first, then the test programs that stand on them.
  vandara_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND target MATCHES "^vandara_" AND NOT target MATCHES "^vandara_test_")
      vandara_check_library(${target})
    endif()
  endforeach()
  set(programs "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "^(.+)_tests$")
      vandara_check_test_program(${target} ${CMAKE_MATCH_1})
      list(APPEND programs ${target})
    endif()
  endforeach()

  # Where the tests are built, no folder of tests is left out (as one of a library that is gone).
  if(programs)
    file(GLOB tests ${PROJECT_SOURCE_DIR}/tests/*/*_test.cpp)
    foreach(test IN LISTS tests)
      get_filename_component(folder ${test} DIRECTORY)
      get_filename_component(name ${folder} NAME)
      if(NOT ${name}_tests IN_LIST programs)
        message(FATAL_ERROR "tests/${name}/ holds tests that no test program builds: the tests of "
                            "src/NAME/ are tests/NAME/, built as NAME_tests")
      endif()
    endforeach()
  endif()
endfunction()
