# zunri_embed_files(<target> <namespace> <header-name> FILES <name=path>...)
# Turns text or binary files into a generated C++ header holding each file as a
# std::string_view, so build inputs (page scripts, the built-in page, configuration)
# are compiled in and nothing is read from disk at run time.
function(zunri_embed_files target namespace header)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/${header}")
  set(inputs "")
  set(args "")
  foreach(entry IN LISTS ARG_FILES)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND inputs "${path}")
    list(APPEND args "${name}=${path}")
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNAMESPACE=${namespace} "-DENTRIES=${args}"
            -P "${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake"
    DEPENDS ${inputs} "${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake"
    COMMENT "Embedding ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_BINARY_DIR}/generated")
endfunction()

# zunri_os_sources(<out-var> <files>...)
# Keeps the files of this build's operating system: a file named *_posix.cpp or *_curl.cpp is
# the POSIX counterpart of one named *_win32.cpp or *_winhttp.cpp (Windows); the rest is portable.
function(zunri_os_sources out)
  set(kept "")
  foreach(file IN LISTS ARGN)
    if(WIN32 AND file MATCHES "_(posix|curl)\\.cpp$")
      continue()
    endif()
    if(NOT WIN32 AND file MATCHES "_(win32|winhttp)\\.cpp$")
      continue()
    endif()
    list(APPEND kept "${file}")
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# zunri_subsystem(<name> [DEPS <targets>...])
# One static library per subsystem folder, from every .cpp in it for this operating system
# (a new file needs no edit here). A folder with no sources yet gives an interface library,
# so dependants still link.
function(zunri_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zunri_os_sources(sources ${sources})
  if(sources)
    add_library(zunri_${name} STATIC ${sources})
    target_include_directories(zunri_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zunri_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(zunri_${name} INTERFACE)
    target_include_directories(zunri_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zunri_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
