# Settings of the Windows build (mingw-w64, cmake/mingw-w64-x86_64.cmake): the static
# dependencies from the prefixes in ZUNRI_WIN_DEPS, and the Windows versions the code targets.
if(NOT CMAKE_CROSSCOMPILING AND NOT MINGW)
  message(FATAL_ERROR "The Windows build is made with mingw-w64: -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake")
endif()

# Windows 10 and later; wide-character Win32 calls throughout.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# Static libraries only (the mingw packages ship import libraries for DLLs beside them).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# ICU, static (uc, i18n and the trimmed data library; ICU names them with an "s" on Windows).
# In linking order: i18n needs uc, uc needs the data and the registry calls of advapi32.
find_path(ZUNRI_ICU_INCLUDE unicode/uidna.h REQUIRED)
# The parts of ICU left out of its build (tools/win/build-deps.sh), so that code asking for
# them fails to compile rather than to link.
set(zunri_icu_definitions U_STATIC_IMPLEMENTATION UCONFIG_NO_COLLATION=1 UCONFIG_NO_FORMATTING=1
                          UCONFIG_NO_TRANSLITERATION=1 UCONFIG_NO_LEGACY_CONVERSION=1)
set(zunri_icu_names_uc sicuuc icuuc)
set(zunri_icu_names_i18n sicuin icuin)
set(zunri_icu_names_data sicudt icudt)
foreach(part data uc i18n)
  find_library(ZUNRI_ICU_${part}_LIBRARY NAMES ${zunri_icu_names_${part}} REQUIRED)
  add_library(ICU::${part} STATIC IMPORTED)
  set_target_properties(ICU::${part} PROPERTIES IMPORTED_LOCATION "${ZUNRI_ICU_${part}_LIBRARY}"
                                                INTERFACE_INCLUDE_DIRECTORIES "${ZUNRI_ICU_INCLUDE}"
                                                INTERFACE_COMPILE_DEFINITIONS "${zunri_icu_definitions}")
endforeach()
set_property(TARGET ICU::uc PROPERTY INTERFACE_LINK_LIBRARIES ICU::data advapi32)
set_property(TARGET ICU::i18n PROPERTY INTERFACE_LINK_LIBRARIES ICU::uc)

# libsodium (static: its header needs to be told) and libzip, zlib from the mingw packages;
# imported, so that their headers count as system headers as on Linux.
find_package(ZLIB REQUIRED)
find_path(ZUNRI_SODIUM_INCLUDE sodium.h REQUIRED)
find_library(ZUNRI_SODIUM_LIBRARY NAMES libsodium.a sodium REQUIRED)
add_library(zunri_dep_sodium INTERFACE IMPORTED)
target_include_directories(zunri_dep_sodium INTERFACE ${ZUNRI_SODIUM_INCLUDE})
target_link_libraries(zunri_dep_sodium INTERFACE ${ZUNRI_SODIUM_LIBRARY})
target_compile_definitions(zunri_dep_sodium INTERFACE SODIUM_STATIC)
find_path(ZUNRI_ZIP_INCLUDE zip.h REQUIRED)
find_library(ZUNRI_ZIP_LIBRARY NAMES libzip.a zip REQUIRED)
add_library(zunri_dep_zip INTERFACE IMPORTED)
target_include_directories(zunri_dep_zip INTERFACE ${ZUNRI_ZIP_INCLUDE})
target_link_libraries(zunri_dep_zip INTERFACE ${ZUNRI_ZIP_LIBRARY} ZLIB::ZLIB)

# nlohmann-json is header-only: Debian's headers, seen through a folder of their own (the
# build machine's /usr/include must not shadow the mingw headers).
find_file(ZUNRI_NLOHMANN_JSON_HEADER nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
get_filename_component(zunri_nlohmann_dir "${ZUNRI_NLOHMANN_JSON_HEADER}" DIRECTORY)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/host-headers")
file(CREATE_LINK "${zunri_nlohmann_dir}" "${CMAKE_BINARY_DIR}/host-headers/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                                                              "${CMAKE_BINARY_DIR}/host-headers")

# The WebView2 SDK from NuGet, restored through the .NET SDK's client into the build folder
# once (a restore-only project file). Pinned: 1.0.2903.40 is the oldest version served that
# declares every interface the host uses (custom schemes with authorities, request filters by
# source kind, certificate-error handling); the runtime it needs is any evergreen one since.
# WebView2Loader.dll is loaded at run time and ships beside zunri.exe.
set(ZUNRI_WEBVIEW2_SDK_VERSION 1.0.2903.40)
set(zunri_webview2_packages "${CMAKE_BINARY_DIR}/nuget")
set(zunri_webview2_root "${zunri_webview2_packages}/microsoft.web.webview2/${ZUNRI_WEBVIEW2_SDK_VERSION}/build/native")
if(NOT EXISTS "${zunri_webview2_root}/include/WebView2.h")
  find_program(ZUNRI_DOTNET dotnet REQUIRED)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/webview2/WebView2Sdk.csproj
                 ${CMAKE_BINARY_DIR}/webview2-sdk/WebView2Sdk.csproj @ONLY)
  message(STATUS "Restoring the WebView2 SDK ${ZUNRI_WEBVIEW2_SDK_VERSION}")
  execute_process(COMMAND ${ZUNRI_DOTNET} restore ${CMAKE_BINARY_DIR}/webview2-sdk/WebView2Sdk.csproj
                          --packages "${zunri_webview2_packages}" --nologo
                  RESULT_VARIABLE zunri_restore_result OUTPUT_VARIABLE zunri_restore_output
                  ERROR_VARIABLE zunri_restore_output)
  if(NOT zunri_restore_result EQUAL 0 OR NOT EXISTS "${zunri_webview2_root}/include/WebView2.h")
    message(FATAL_ERROR "Could not restore the WebView2 SDK ${ZUNRI_WEBVIEW2_SDK_VERSION}:\n${zunri_restore_output}")
  endif()
endif()
set(ZUNRI_WEBVIEW2_LOADER_DLL "${zunri_webview2_root}/x64/WebView2Loader.dll" CACHE INTERNAL "")
# The SDK header as a system header (its own warnings are not ours), with the shim it needs.
add_library(zunri_dep_webview2 INTERFACE IMPORTED)
set_target_properties(zunri_dep_webview2 PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
  "${zunri_webview2_root}/include;${CMAKE_SOURCE_DIR}/src/platform/win32/sdk-shim"
  INTERFACE_INCLUDE_DIRECTORIES "${zunri_webview2_root}/include;${CMAKE_SOURCE_DIR}/src/platform/win32/sdk-shim")
