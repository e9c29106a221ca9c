# Helpers that define one library per layer and one test executable per layer.
set(QUILLAN_WARNINGS -Wall -Wextra -Wpedantic -Werror)
# GCC 12 reports -Wrestrict inside libstdc++ for `"text" + std::string` once optimising
# (a known false positive of that release); keep it out of the error set there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QUILLAN_WARNINGS -Wno-restrict)
endif()
# Clang proves the lock annotations (platform/ThreadAnnotations.h) of every build it makes.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND QUILLAN_WARNINGS -Wthread-safety)
endif()
set(QUILLAN_SAN_FLAGS "")
if(QUILLAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLAN_FUZZ needs Clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # The layers carry the fuzzer's coverage without its main; fuzz/ links the targets with it.
  set(QUILLAN_SAN_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
elseif(QUILLAN_SANITIZE)
  set(QUILLAN_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(QUILLAN_TSAN)
  set(QUILLAN_SAN_FLAGS -fsanitize=thread)
  # Optimising under -fsanitize=thread, GCC 12 reports -Wmaybe-uninitialized inside
  # libstdc++ when a disengaged std::optional<std::vector> is moved (a false positive of that
  # release, as -Wrestrict above); keep it out of the error set there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND QUILLAN_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()

function(quillan_target_flags target)
  target_compile_options(${target} PRIVATE ${QUILLAN_WARNINGS} ${QUILLAN_SAN_FLAGS})
  target_link_options(${target} PRIVATE ${QUILLAN_SAN_FLAGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# quillan_layer(name SHARED|STATIC DEPS ...): every .cpp below <name>/ is one library.
# A layer without sources yet is an interface target, so later layers can link it.
function(quillan_layer name kind)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${name}/*.cpp")
  if(srcs)
    add_library(quillan_${name} ${kind} ${srcs})
    quillan_target_flags(quillan_${name})
    target_link_libraries(quillan_${name} PUBLIC ${L_DEPS})
    if(kind STREQUAL "SHARED")
      set_target_properties(quillan_${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN OFF)
      target_compile_definitions(quillan_${name} PRIVATE QUILLAN_BUILDING_${name})
    endif()
  else()
    add_library(quillan_${name} INTERFACE)
    target_include_directories(quillan_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(quillan_${name} INTERFACE ${L_DEPS})
  endif()
  set(QUILLAN_LAYER_${name}_DEPS ${L_DEPS} PARENT_SCOPE)
endfunction()

# quillan_tests(layer DEPS ...): every .cpp below tests/<layer>/ is one gtest executable.
function(quillan_tests layer)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${layer}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${layer} ${srcs})
  quillan_target_flags(test_${layer})
  target_include_directories(test_${layer} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${layer} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(test_${layer} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QUILLAN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# quillan_plugin_module(target source DIR bundle IDENTIFIER id NAME file DEPS ...): a loadable
# module in a bundle folder, with the bundle's info file naming it and its factory. Libraries
# linked statically stay inside (their symbols hidden); only the module's exports show.
function(quillan_plugin_module target source)
  cmake_parse_arguments(M "" "DIR;IDENTIFIER;NAME" "DEPS" ${ARGN})
  add_library(${target} MODULE ${source})
  quillan_target_flags(${target})
  target_link_libraries(${target} PRIVATE ${M_DEPS})
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${M_NAME} CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON LIBRARY_OUTPUT_DIRECTORY ${M_DIR})
  file(GENERATE OUTPUT ${M_DIR}/Info.plist CONTENT "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<plist version=\"1.0\">
<dict>
\t<key>identifier</key>
\t<string>${M_IDENTIFIER}</string>
\t<key>module</key>
\t<string>$<TARGET_FILE_NAME:${target}></string>
\t<key>factory</key>
\t<string>QuillanCreatePlugin</string>
</dict>
</plist>
")
endfunction()
