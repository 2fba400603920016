# Helpers that keep every area's build description short.
#
# ostrel_module(NAME <target> SOURCES <files...> [DEPS <targets...>])
#   A static library of the listed files (paths relative to the calling
#   folder; headers too, so AUTOMOC sees them). Nothing is globbed: a file
#   that is not listed is not built. Others include its headers as
#   "Area/File.h" (the public root is src/); its own files may also include
#   their neighbours by bare name (the folder is a private include).
#   Every ostrel_* name in DEPS must be a library defined somewhere in the
#   tree (checked at the end of configuring, see ostrel_check_modules).
# ostrel_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [SERIAL] [TIMEOUT s])
#   A Qt Test executable registered with CTest. Widget tests run on the
#   offscreen platform. SERIAL marks tests that bind the protocol ports, so
#   CTest never runs two of them at once.
#
# Adding an area (say src/DMX):
#   1. src/DMX/CMakeLists.txt with one call:
#        ostrel_module(NAME ostrel_dmx SOURCES DMX.cpp DMX.h ... DEPS ostrel_log Qt5::Core)
#   2. one line in src/CMakeLists.txt's OSTREL_AREAS list.
#   3. the libraries that use it name ostrel_dmx in their DEPS.
#   A library may only name libraries below it: scripts/check-targets
#   (run by scripts/test) fails on a cycle and names it.

# ostrel_public_headers(<target> PUBLIC|INTERFACE <files...>)
#   Gives the target a public include folder of its own in the build tree,
#   build/include/<target>/, holding a link to each listed header at its path
#   below src/ ("ArtNet/ArtNet.h"). A library that links the target sees its
#   headers under the usual "Area/File.h" spelling, and only those: a header
#   of a library it does not link is not on its include path, so a missing
#   DEPS entry fails to compile instead of hiding a layering slip.
function(ostrel_public_headers target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made anew at each configure, so a header taken off the list goes too.
  file(REMOVE_RECURSE ${root})
  foreach(file ${ARGN})
    if(NOT file MATCHES "\\.h$")
      continue()
    endif()
    get_filename_component(abs ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${abs})
    if(rel MATCHES "^\\.\\.")
      message(FATAL_ERROR "${target}: public header ${file} lies outside src/")
    endif()
    get_filename_component(dir ${root}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${abs} ${root}/${rel} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

function(ostrel_module)
  cmake_parse_arguments(M "" "NAME" "DEPS;SOURCES" ${ARGN})
  if(NOT M_NAME)
    message(FATAL_ERROR "ostrel_module: NAME is required")
  endif()
  if(NOT M_SOURCES)
    message(FATAL_ERROR "ostrel_module(${M_NAME}): list the library's files after SOURCES; no folder is globbed")
  endif()
  if(M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ostrel_module(${M_NAME}): unknown arguments ${M_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${M_NAME} STATIC ${M_SOURCES})
  ostrel_public_headers(${M_NAME} PUBLIC ${M_SOURCES})
  # The application frame lives at src/ itself: a private src/ would open
  # every header of the tree to it, so it gets none.
  if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL "${CMAKE_SOURCE_DIR}/src")
    target_include_directories(${M_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY OSTREL_MODULES ${M_NAME})
  set_property(GLOBAL PROPERTY OSTREL_MODULE_DEPS_${M_NAME} "${M_DEPS}")
endfunction()

# After every folder is added: each ostrel_* name a module links must be a
# library of the tree. A misspelt or missing area stops the configure here
# instead of turning into "-lostrel_x" at link time or being skipped.
function(ostrel_check_modules)
  get_property(modules GLOBAL PROPERTY OSTREL_MODULES)
  foreach(module ${modules})
    get_property(deps GLOBAL PROPERTY OSTREL_MODULE_DEPS_${module})
    foreach(dep ${deps})
      if(dep MATCHES "^ostrel_" AND NOT TARGET ${dep})
        message(FATAL_ERROR "${module} links ${dep}, which no CMakeLists.txt defines")
      endif()
    endforeach()
  endforeach()
endfunction()

function(ostrel_test)
  cmake_parse_arguments(T "SERIAL" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ostrel_testsupport Qt5::Test ${T_LIBS})
  set_property(GLOBAL APPEND PROPERTY OSTREL_MODULES ${T_NAME})
  set_property(GLOBAL PROPERTY OSTREL_MODULE_DEPS_${T_NAME} "${T_LIBS}")
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "QT_QUICK_BACKEND=software"
    "OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "OSTREL_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK protocol_ports)
  endif()
endfunction()

# ostrel_bench(NAME <name> SOURCES <files...> [LIBS <targets...>])
#   A Google Benchmark executable in build/<dir>/bench/, run by scripts/bench.
function(ostrel_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# ostrel_fuzz(NAME <name> SOURCES <files...> [LIBS <targets...>])
#   A libFuzzer target, built only in the clang fuzz build (OSTREL_FUZZ=ON);
#   scripts/test runs each one for a bounded time.
function(ostrel_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT OSTREL_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_all ${F_NAME})
endfunction()
