# Settings of the Windows build (mingw-w64, cmake/mingw-w64-x86_64.cmake): the static
# dependencies from the prefixes in ZUNRI_WIN_DEPS, and the Windows versions the code targets.
if(NOT CMAKE_CROSSCOMPILING AND NOT MINGW)
  message(FATAL_ERROR "The Windows build is made with mingw-w64: -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake")
endif()

# Windows 10 and later; wide-character Win32 calls throughout.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# Static libraries only (the mingw packages ship import libraries for DLLs beside them).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# ICU, static (uc, i18n and the trimmed data library).
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
foreach(part uc i18n data)
  set_property(TARGET ICU::${part} APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
endforeach()
set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::data)
set_property(TARGET ICU::i18n APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::uc)

# libsodium and libzip (static: their headers need to be told), zlib from the mingw packages.
find_package(ZLIB REQUIRED)
find_path(ZUNRI_SODIUM_INCLUDE sodium.h REQUIRED)
find_library(ZUNRI_SODIUM_LIBRARY NAMES libsodium.a sodium REQUIRED)
add_library(zunri_dep_sodium INTERFACE)
target_include_directories(zunri_dep_sodium INTERFACE ${ZUNRI_SODIUM_INCLUDE})
target_link_libraries(zunri_dep_sodium INTERFACE ${ZUNRI_SODIUM_LIBRARY})
target_compile_definitions(zunri_dep_sodium INTERFACE SODIUM_STATIC)
find_path(ZUNRI_ZIP_INCLUDE zip.h REQUIRED)
find_library(ZUNRI_ZIP_LIBRARY NAMES libzip.a zip REQUIRED)
add_library(zunri_dep_zip INTERFACE)
target_include_directories(zunri_dep_zip INTERFACE ${ZUNRI_ZIP_INCLUDE})
target_link_libraries(zunri_dep_zip INTERFACE ${ZUNRI_ZIP_LIBRARY} ZLIB::ZLIB)
target_compile_definitions(zunri_dep_zip INTERFACE ZIP_STATIC)
