# Each code folder is one static library of the .cpp files in it, and its
# tests/ subfolder one GoogleTest program. Files are picked up by glob so
# that adding a source file needs no edit here.

# Headers are included by their path from the project's top folder
# ("doorlib/core/start_up.h"); installed, that top folder is
# include/kestreldoor. Every library carries this itself, so a project that
# links it needs no include path of its own.
include(GNUInstallDirs)
set(DOOR_INCLUDE_PREFIX ${CMAKE_INSTALL_INCLUDEDIR}/kestreldoor)
function(door_includes name)
  get_target_property(kind ${name} TYPE)
  set(scope PUBLIC)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope}
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${DOOR_INCLUDE_PREFIX}>)
endfunction()

function(door_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;FOLDERS" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(folder ${ARG_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder not yet written: nothing to build, only its dependencies.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  door_includes(${name})
endfunction()

# Nothing is built when the tests are off (DOOR_BUILD_TESTS).
function(door_tests name)
  if(NOT DOOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;FOLDER" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_FOLDER}/*.cpp)
  if(sources)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gtest_main)
    # Tests find their fixtures through DOOR_SOURCE_DIR.
    target_compile_definitions(${name} PRIVATE DOOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                         DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
