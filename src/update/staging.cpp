/*
 * Builds and fills the staging folder for a verified release. create_staging_folder names a new
 * folder in the temporary folder with a random suffix and has staging_os create it exclusively.
 * The StagingFolder it returns holds that folder's path and open handle, and every later write
 * goes through the handle via staging_os rather than through the path. extract_zip vets every
 * archive entry (path components, link and folder type bits) before writing any of them.
 * find_installer then picks the program to run from the folder's top level.
 */
#include "update/staging.h"

#include <zip.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "update/staging_os.h"

namespace zunri::update {
namespace {

// The file-type bits of a Unix mode as ZIP archives carry them.
constexpr uint32_t kTypeMask = 0170000;
// The type bits of a symbolic link; an entry carrying them is refused outright rather than
// extracted.
constexpr uint32_t kTypeLink = 0120000;
constexpr uint32_t kTypeFolder = 0040000;

// An archive entry's path as folder components; fails for anything that could leave the
// staging folder. Both "/" and "\" separate components (the installer runs on Windows).
Result<std::vector<std::string>> entry_components(std::string_view name, bool& is_directory) {
  if (name.empty()) return fail("archive entry with an empty name");
  if (name.front() == '/' || name.front() == '\\')
    return fail("archive entry with an absolute path: " + std::string(name));
  // A trailing separator marks a folder entry; the Unix mode in the external attributes can also
  // mark one later, in extract_zip.
  is_directory = name.back() == '/' || name.back() == '\\';
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop runs while start <= size, so the piece after a trailing separator is also visited.
  // For example, "a/./b/" gives the pieces "a", ".", "b" and "", which keep only a and b.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    // ".." is refused in any position, even where a later component would lead back inside.
    if (part == "..") return fail("archive entry outside the folder: " + std::string(name));
    // Only while nothing has been kept yet is a colon looked for, since it could name a drive such
    // as "C:"; later components are left to check_component.
    if (parts.empty() && part.find(':') != std::string_view::npos) {
      return fail("archive entry with a drive or stream name: " + std::string(name));
    }
    if (!part.empty() && part != ".") {
      auto acceptable = staging_os::check_component(part);
      if (!acceptable) return fail(acceptable.error() + ": " + std::string(name));
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  // A name of only separators and dots, such as "./", keeps no component and fails like an empty
  // name.
  if (parts.empty()) return fail("archive entry with an empty name");
  return parts;
}

struct ZipDeleter {
  // zip_discard closes the archive without writing anything back, which suits an archive opened
  // read-only.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

Result<std::string> random_suffix(const platform::Platform& platform) {
  std::string suffix;
  // Draws 16 bytes at a time until six characters are kept. Because bytes of 248 or more are
  // skipped, one draw can yield fewer than six and another round follows.
  while (suffix.size() < 6) {
    std::array<uint8_t, 16> bytes{};
    auto drawn = platform.random_bytes(bytes);
    if (!drawn) return fail(drawn.error());
    for (uint8_t byte : bytes) {
      // 248 = 4 * 62: larger bytes are dropped so every character is equally likely.
      if (byte < 248 && suffix.size() < 6) suffix += kAlphabet[byte % kAlphabet.size()];
    }
  }
  return suffix;
}

}  // namespace

StagingFolder::~StagingFolder() {
  // A moved-from folder holds kNoFolder, so only the last owner closes the handle.
  if (handle_ != kNoFolder) staging_os::close_folder(handle_);
}

std::string StagingFolder::path_of(std::string_view name) const {
  return (std::filesystem::path(path_) / std::string(name)).string();
}

Status StagingFolder::write_file(std::string_view name, std::string_view bytes) const {
  // The name goes through the same system check as an archive component. The file is then created
  // exclusive and executable, so an existing file of that name fails the write instead of being
  // replaced.
  auto acceptable = staging_os::check_component(name);
  if (!acceptable) return fail("creating " + path_of(name) + " failed: " + acceptable.error());
  auto file = staging_os::create_file(handle_, path_, {std::string(name)}, true, true);
  if (!file) return fail(file.error());
  return file->write(bytes);
}

void StagingFolder::remove_file(std::string_view name) const {
  staging_os::remove_file(handle_, path_, name);
}

Status StagingFolder::extract_zip(std::string_view bytes) const {
  zip_error_t error;
  zip_error_init(&error);
  // With freep 0, libzip reads `bytes` in place and does not free it; `bytes` outlives the
  // archive, which is discarded before this call returns.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(message);
  }
  std::unique_ptr<zip_t, ZipDeleter> archive(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    // When opening fails, the source still belongs to this code and is freed here. Once the
    // archive is open, it owns the source and ZipDeleter releases both.
    zip_source_free(source);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(message);
  }
  zip_error_fini(&error);

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // Check every entry before the first is written, so a hostile archive leaves nothing.
  struct Entry {
    zip_uint64_t index;
    std::vector<std::string> parts;
    bool is_directory;
    bool executable;
  };
  std::vector<Entry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    if (!name) return fail(zip_strerror(archive.get()));
    bool is_directory = false;
    auto parts = entry_components(name, is_directory);
    if (!parts) return fail(parts.error());
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    bool executable = false;
    // Only entries made on Unix carry a mode, in the upper 16 bits of the external attributes.
    // Other entries keep their name-based type and are not executable.
    if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      const uint32_t unix_mode = attributes >> 16;
      if ((unix_mode & kTypeMask) == kTypeLink) return fail("archive entry is a link: " + std::string(name));
      if ((unix_mode & kTypeMask) == kTypeFolder) is_directory = true;
      // Any execute bit (owner, group or other) makes the staged file executable. For example,
      // mode 0100755 gives a regular executable file.
      executable = (unix_mode & 0111) != 0;
    }
    entries.push_back({index, std::move(*parts), is_directory, executable});
  }

  // One 64 KiB buffer is reused for the contents of every file.
  std::vector<char> buffer(1 << 16);
  for (const auto& entry : entries) {
    if (entry.is_directory) {
      auto made = staging_os::create_folders(handle_, path_, entry.parts);
      if (!made) return made;
      continue;
    }
    // ZipFileDeleter closes each entry's stream when the iteration ends or an error returns early.
    std::unique_ptr<zip_file_t, ZipFileDeleter> in(zip_fopen_index(archive.get(), entry.index, 0));
    if (!in) return fail(zip_strerror(archive.get()));
    // With exclusive false, a later entry of the same name truncates the earlier one rather than
    // failing; missing folders on the way are made.
    auto out = staging_os::create_file(handle_, path_, entry.parts, entry.executable, false);
    if (!out) return fail(out.error());
    while (true) {
      zip_int64_t read = zip_fread(in.get(), buffer.data(), buffer.size());
      if (read < 0) return fail(zip_file_strerror(in.get()));
      if (read == 0) break;
      auto written = out->write(std::string_view(buffer.data(), static_cast<size_t>(read)));
      if (!written) return written;
    }
  }
  return {};
}

Result<std::string> StagingFolder::find_installer() const {
  auto names = staging_os::list_folder(handle_, path_);
  if (!names) return fail(names.error());
  for (const std::string& name : *names) {
    // rfind takes the last dot, so "setup.tar.exe" has extension exe. A name whose only dot is its
    // first character, such as ".exe", is skipped. The comparison is exact, so "SETUP.EXE" is not
    // taken.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    std::string_view extension = std::string_view(name).substr(dot + 1);
    if (extension == "exe" || extension == "msi" || staging_os::is_own_install_program(extension))
      return name;
  }
  // No match gives an empty name, not an error.
  return std::string();
}

Result<StagingFolder> create_staging_folder(const platform::Platform& platform, std::string_view product,
                                            std::string_view version) {
  auto temp = platform.temp_dir();
  if (!temp) return fail(temp.error());
  auto suffix = random_suffix(platform);
  if (!suffix) return fail(suffix.error());
  // For example, product app, version 1.2.0 and suffix aB3xY9 give app-1.2.0-updater-aB3xY9, the
  // form is_staging_folder_name recognises at cleanup.
  std::string name = std::string(product) + "-" + std::string(version) + "-updater-" + *suffix;
  std::string path = (std::filesystem::path(*temp) / name).string();
  auto folder = staging_os::create_exclusive_folder(path);
  if (!folder) return fail(folder.error());
  return StagingFolder(std::move(path), *folder);
}

}  // namespace zunri::update
