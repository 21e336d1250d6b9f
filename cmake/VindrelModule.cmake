# vindrel_add_module(NAME folder DEPS ...): one static library per source folder,
# made of every .cpp beside its CMakeLists.txt.
function(vindrel_add_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${VINDREL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# vindrel_add_logging_category(TARGET URI uri): the logging category of the folder whose
# library TARGET is, named after uri: for Vindrel.Shell.Session, category
# "vindrel.shell.session", declared as lcShellSession in "shell/session/session_logging.h"
# (the folder's path under src/ and the uri's last word). Both files are made in the build;
# URLs logged through it go through redactedUrl (common/logging_redaction.h).
function(vindrel_add_logging_category target)
  cmake_parse_arguments(ARG "" "URI" "" ${ARGN})
  string(TOLOWER ${ARG_URI} category)
  string(REPLACE "." "" name ${ARG_URI})
  string(REGEX REPLACE "^Vindrel" "lc" name ${name})
  string(REGEX REPLACE ".*\\." "" word ${category})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_BINARY_DIR}/generated/src)
  set(header ${folder}/${word}_logging.h)
  file(CONFIGURE OUTPUT ${out}/${header} CONTENT "#pragma once
// The logging category of ${folder} (made by vindrel_add_logging_category).
#include \"common/logging_redaction.h\"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(${name})
")
  file(CONFIGURE OUTPUT ${out}/${folder}/${word}_logging.cpp CONTENT "#include \"${header}\"

Q_LOGGING_CATEGORY(${name}, \"${category}\")
")
  target_sources(${target} PRIVATE ${out}/${header} ${out}/${folder}/${word}_logging.cpp)
  target_include_directories(${target} PUBLIC ${out})
endfunction()

# vindrel_add_qml_module(TARGET URI uri [LOGGING] [QML_DIR dir] [RESOURCES file...]
#                        [IMPORTS uri...] [DEPENDENCIES uri...] [SOURCES file...]): the
# folder's QML module on TARGET, made of every .qml in QML_DIR (qml/ unless told), each served
# under its bare name beside the qmldir (qrc:/Vindrel/Name/File.qml for URI Vindrel.Name). A
# resource keeps the QT_RESOURCE_ALIAS its caller gave it. The module's files go to
# build/qml/<URI as a path>. With LOGGING, the folder's logging category is made from the uri
# too (vindrel_add_logging_category).
function(vindrel_add_qml_module target)
  cmake_parse_arguments(ARG "LOGGING" "URI;QML_DIR" "RESOURCES;IMPORTS;DEPENDENCIES;SOURCES" ${ARGN})
  if(ARG_LOGGING)
    vindrel_add_logging_category(${target} URI ${ARG_URI})
  endif()
  if(NOT ARG_QML_DIR)
    set(ARG_QML_DIR qml)
  endif()
  file(GLOB qml_files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_QML_DIR}/*.qml)
  foreach(f ${qml_files})
    get_filename_component(name ${f} NAME)
    set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  string(REPLACE "." "/" uri_path ${ARG_URI})
  set(extra)
  foreach(key RESOURCES IMPORTS DEPENDENCIES SOURCES)
    if(ARG_${key})
      list(APPEND extra ${key} ${ARG_${key}})
    endif()
  endforeach()
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
    QML_FILES ${qml_files}
    ${extra})
endfunction()
