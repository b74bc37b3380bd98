#pragma once
// The ZIP test material's plain types: an archive entry, and one installer-choice case over a
// list of them. Kept apart from update_test_support.h so that unit/printers.h can print them
// without the HTTPS server and key tools.

#include <string>
#include <utility>
#include <vector>

namespace zunri::update::testing {

// One entry of a ZIP archive built in memory with libzip (make_zip): entries in the order given.
struct ZipEntry {
  ZipEntry(std::string entry_name, std::string entry_content, bool is_directory = false,
           bool is_symlink = false, bool is_executable = false)
      : name(std::move(entry_name)),
        content(std::move(entry_content)),
        directory(is_directory),
        symlink(is_symlink),
        executable(is_executable) {}
  std::string name;
  std::string content;
  bool directory = false;
  bool symlink = false;  // a Unix symbolic link whose target is `content`
  bool executable = false;
};

// An archive, and the program the installer hand-off should take from it.
struct ZipCase {
  const char* name;
  std::vector<ZipEntry> entries;
  std::string expected_program;  // relative to the staging folder; empty: refused
  std::string expected_error;    // part of the error when refused
};

}  // namespace zunri::update::testing
