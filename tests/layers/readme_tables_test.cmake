# The README's layout, library and procedure tables against the tree: every file or folder of src/
# they name is there, every folder of src/ has its row, and the library table lists the libraries
# of cmake/layers.cmake in their order. Run by CTest: cmake -DSOURCE=... -P this file.
cmake_minimum_required(VERSION 3.20)

include(${SOURCE}/cmake/layers.cmake)
file(READ ${SOURCE}/README.md readme)

# A path in backticks: a folder, a file, or a module's header and source without their ending.
string(REGEX MATCHALL "`src/[a-z0-9_./]+`" named "${readme}")
list(REMOVE_DUPLICATES named)
foreach(quoted IN LISTS named)
  string(REGEX REPLACE "^`(.*)`$" "\\1" path ${quoted})
  if(NOT EXISTS ${SOURCE}/${path} AND NOT (EXISTS ${SOURCE}/${path}.h AND EXISTS ${SOURCE}/${path}.cpp))
    message(SEND_ERROR "README.md names ${path}, which the tree does not have")
  endif()
endforeach()

# Every folder of src/ has its row in the layout table.
file(GLOB folders LIST_DIRECTORIES true ${SOURCE}/src/*)
foreach(folder IN LISTS folders)
  get_filename_component(name ${folder} NAME)
  if(IS_DIRECTORY ${folder} AND NOT readme MATCHES "\n\\| `src/${name}/` \\|")
    message(SEND_ERROR "README.md's layout table has no row for src/${name}/")
  endif()
endforeach()

# The rows of the library table, "| `vandara_NAME` | ...", in the order they stand.
string(REGEX MATCHALL "\n\\| `vandara_[a-z_]+` \\|" rows "${readme}")
set(listed "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\n\\| `(vandara_[a-z_]+)` \\|$" "\\1" library "${row}")
  list(APPEND listed ${library})
endforeach()
if(NOT listed STREQUAL vandara_layers)
  message(SEND_ERROR "README.md's library table lists \"${listed}\", not vandara_layers \"${vandara_layers}\"")
endif()
