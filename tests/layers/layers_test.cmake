# The layer rules (cmake/layer_rules.cmake) on a small project of two libraries, vandara_low below
# vandara_high, each with its test program: the sound project configures, and each fault stops the
# configure with its own message. Run by CTest: cmake -DRULES=... -DWORK=... -DCXX=... -P this file.
cmake_minimum_required(VERSION 3.20)

set(root ${WORK}/project)

function(put path text)
  file(WRITE ${root}/${path} "${text}\n")
endfunction()

function(sound_project)
  file(REMOVE_RECURSE ${root})
  put(CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(layers_fixture LANGUAGES CXX)
set(vandara_layers vandara_low vandara_high)
include(${RULES})
vandara_add_libraries()
foreach(name low high)
  add_executable(\${name}_tests tests/\${name}/\${name}_test.cpp)
  target_link_libraries(\${name}_tests PRIVATE vandara_\${name})
endforeach()
vandara_check_layers()")
  put(src/low/CMakeLists.txt "vandara_library(vandara_low)")
  put(src/low/low.h "int low();")
  put(src/low/low.cpp "#include \"low/low.h\"\nint low() { return 1; }")
  put(src/high/CMakeLists.txt "vandara_library(vandara_high LINKS vandara_low)")
  put(src/high/high.h "#include \"low/low.h\"\nint high();")
  put(src/high/high.cpp "#include \"high/high.h\"\nint high() { return low(); }")
  put(tests/low/low_test.cpp "#include \"low/low.h\"\nint main() { return low() - 1; }")
  put(tests/high/high_test.cpp "#include \"high/high.h\"\n#include \"support/x.h\"\nint main() { return high() - 1; }")
endfunction()

# Configures the project as it stands (one build folder for every case, so the compiler is looked
# at once) and checks the outcome: success for an empty `expected`, else a stop whose message
# matches it.
set(failures 0)
function(expect case expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${WORK}/build -DCMAKE_CXX_COMPILER=${CXX}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REGEX REPLACE "[ \t\r\n]+" " " errors "${errors}")
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${case}: the configure stopped: ${errors}")
    endif()
  elseif(status EQUAL 0)
    message(SEND_ERROR "${case}: the configure went through; expected: ${expected}")
  elseif(NOT errors MATCHES "${expected}")
    message(SEND_ERROR "${case}: expected \"${expected}\", got: ${errors}")
  endif()
endfunction()

sound_project()
expect("the sound project" "")

sound_project()
put(src/low/above.cpp "#include \"high/high.h\"\nint above() { return high(); }")
expect("a source of the higher library in the lower one's folder"
       "src/low/above.cpp includes \"high/high.h\" of vandara_high, which stands above vandara_low")

sound_project()
put(src/high/CMakeLists.txt "vandara_library(vandara_high)")
expect("a link left out" "src/high/high.h includes \"low/low.h\" of vandara_low, which vandara_high does not link")

sound_project()
put(src/low/extra.cpp "int extra() { return 2; }")
put(src/high/CMakeLists.txt "vandara_library(vandara_high LINKS vandara_low)
target_sources(vandara_high PRIVATE ../low/extra.cpp)")
expect("a source taken from another library's folder"
       "vandara_high takes src/low/extra.cpp from outside its folder src/high/")

sound_project()
put(src/low/CMakeLists.txt "")
put(src/high/CMakeLists.txt "vandara_library(vandara_low)\nvandara_library(vandara_high LINKS vandara_low)")
expect("a library made in another library's folder" "vandara_low is made in src/high/: its folder is src/low/")

sound_project()
put(src/stray/stray.cpp "int stray() { return 3; }")
expect("a folder of no library" "src/stray/ is the folder of no library")

sound_project()
put(src/low/CMakeLists.txt "vandara_library(vandara_low LINKS vandara_high)")
expect("a link upward" "vandara_low links vandara_high, which is not below it in vandara_layers")

sound_project()
put(tests/low/low_test.cpp "#include \"high/high.h\"\nint main() { return high() - 1; }")
expect("a test that includes from above its folder"
       "tests/low/low_test.cpp includes \"high/high.h\" of vandara_high, which stands above vandara_low")

sound_project()
put(tests/gone/gone_test.cpp "int main() {}")
expect("tests of no test program" "tests/gone/ holds tests that no test program builds")
