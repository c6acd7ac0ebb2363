# Checks that the cost model's pure cores (every .h and .cpp under CORE_DIR) include nothing but
# the standard library, other cores, the dataset layer's values and the plain
# common routines; Qt, the network layer, the engine, the shell and the data modules are refused.
# Stops with an error naming each file and include refused; writes STAMP (when given) otherwise.
# Run by the build before client_model_core is compiled, and by a test on a core that breaks it.
if(NOT CORE_DIR)
  message(FATAL_ERROR "CoreIncludes.cmake: CORE_DIR not given")
endif()
set(_allowed
    "^#[ \t]*include[ \t]*<[a-z_]+>"
    "^#[ \t]*include[ \t]*\"client/model/core/[A-Za-z_]+/[A-Za-z0-9_]+\\.h\""
    "^#[ \t]*include[ \t]*\"platform/dataset/Value\\.h\""
    "^#[ \t]*include[ \t]*\"common/Util8\\.h\"")
file(GLOB_RECURSE _files "${CORE_DIR}/*.h" "${CORE_DIR}/*.cpp")
if(NOT _files)
  message(FATAL_ERROR "CoreIncludes.cmake: no core sources under ${CORE_DIR}")
endif()
set(_refused "")
foreach(_file IN LISTS _files)
  file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include")
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    set(_ok FALSE)
    foreach(_pattern IN LISTS _allowed)
      if(_line MATCHES "${_pattern}")
        set(_ok TRUE)
      endif()
    endforeach()
    if(NOT _ok)
      file(RELATIVE_PATH _name "${CORE_DIR}" "${_file}")
      string(APPEND _refused "\n  ${_name}: ${_line}")
    endif()
  endforeach()
endforeach()
if(_refused)
  message(FATAL_ERROR "A core of the cost model may include only the standard library, other "
                      "cores, platform/dataset/Value.h and common/Util8.h:${_refused}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
