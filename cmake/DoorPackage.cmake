# What a door author builds on. In this build tree (and for a project that
# takes the source in through add_subdirectory or FetchContent) that is the
# target KestrelDoor::doorlib. Installed, it is one static library,
# libkestreldoor.a, made of every layer's objects, with the headers under
# include/kestreldoor, a CMake package (find_package(KestrelDoor) gives
# KestrelDoor::doorlib), a pkg-config file (kestreldoor.pc) and the door
# program.
add_library(KestrelDoor::doorlib ALIAS doorlib)

option(DOOR_INSTALL "Make the install rules and the installed library" ${PROJECT_IS_TOP_LEVEL})
if(NOT DOOR_INSTALL)
  return()
endif()

include(CMakePackageConfigHelpers)
set(door_layers platform support_dos support_screen support_serial door_records doorlib)
set(door_objects)
foreach(layer ${door_layers})
  get_target_property(kind ${layer} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    list(APPEND door_objects $<TARGET_OBJECTS:${layer}>)
  endif()
endforeach()
add_library(kestreldoor STATIC ${door_objects})
set_target_properties(kestreldoor PROPERTIES EXPORT_NAME doorlib LINKER_LANGUAGE CXX)
door_includes(kestreldoor)
target_compile_features(kestreldoor PUBLIC cxx_std_20)
# The console's curses library is found again where the package is used
# (the package's configuration file adds it); here the build's own is used.
target_link_libraries(kestreldoor PUBLIC Threads::Threads $<BUILD_INTERFACE:${CURSES_LIBRARIES}>)

install(TARGETS kestreldoor EXPORT KestrelDoorTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/support ${PROJECT_SOURCE_DIR}/doorlib
        DESTINATION ${DOOR_INCLUDE_PREFIX}
        FILES_MATCHING PATTERN "*.h" PATTERN "tests" EXCLUDE)
if(TARGET door)
  install(TARGETS door RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(door_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KestrelDoor)
install(EXPORT KestrelDoorTargets NAMESPACE KestrelDoor:: DESTINATION ${door_package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestrelDoorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KestrelDoorConfig.cmake INSTALL_DESTINATION ${door_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestrelDoorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestrelDoorConfig.cmake ${PROJECT_BINARY_DIR}/KestrelDoorConfigVersion.cmake
        DESTINATION ${door_package_dir})

# The pkg-config file finds its prefix from where it lies, so that
# cmake --install --prefix anywhere gives a file that is right there.
file(RELATIVE_PATH door_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" door_pc_to_prefix "${door_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/kestreldoor.pc.in ${PROJECT_BINARY_DIR}/kestreldoor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestreldoor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
