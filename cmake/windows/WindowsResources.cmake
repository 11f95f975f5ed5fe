# The Windows programs' resources: the version they carry (a cache setting,
# four numbers) and the resource scripts that hold it beside their manifests
# and icons. A script names its files from the project's top folder and
# includes the generated VersionInfo.rc after defining
# VELMORA_FILE_DESCRIPTION and VELMORA_ORIGINAL_FILENAME.
include_guard(GLOBAL)

set(VELMORA_UPDATER_VERSION 1.0.0.0 CACHE STRING "The updater programs' file and product version")
string(REPLACE "." "," VELMORA_UPDATER_VERSION_COMMAS "${VELMORA_UPDATER_VERSION}")
# Where the generated script lies; the first list that includes this one
# writes it, the others see the setting.
set(VELMORA_WINDOWS_RESOURCES_DIR ${CMAKE_BINARY_DIR}/windows-resources CACHE INTERNAL
    "The generated part of the Windows programs' resource scripts")
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in ${VELMORA_WINDOWS_RESOURCES_DIR}/VersionInfo.rc @ONLY)

#   velmora_windows_resources(<target> <resource script>)
function(velmora_windows_resources target script)
  target_sources(${target} PRIVATE ${script})
  target_include_directories(${target} PRIVATE ${VELMORA_WINDOWS_RESOURCES_DIR} ${PROJECT_SOURCE_DIR})
  # The script's files are read by the resource compiler, which CMake does
  # not scan for them.
  set_property(SOURCE ${script} APPEND PROPERTY OBJECT_DEPENDS ${VELMORA_WINDOWS_RESOURCES_DIR}/VersionInfo.rc)
endfunction()
