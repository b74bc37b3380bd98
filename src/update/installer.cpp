/*
 * Turns downloaded release bytes into a running installer. fetch_and_install downloads the
 * package, checks its signature against the configured key, then calls install_package.
 * install_package calls stage_and_launch and ends the process with code 0 once the installer has
 * started. stage_and_launch recognises the package by its first bytes and puts it in a new staging
 * folder: a zip is extracted, and any other package is written as a single file. It then runs the
 * before-exit action, builds the installer command and launches it.
 */
#include "update/installer.h"

#include <cstdlib>

#include "update/staging.h"
#include "update/update_service.h"
#include "update/verify.h"

namespace zunri::update {
namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

std::optional<std::string> system_root() {
  const char* value = std::getenv("SYSTEMROOT");
  if (!value) return std::nullopt;
  return std::string(value);
}

// Drops the first element, the program's path. An empty list gives an empty result, since begin()
// + 1 would be out of range on an empty vector.
std::vector<std::string> own_arguments(const InstallSettings& settings) {
  if (settings.process_args.empty()) return {};
  return {settings.process_args.begin() + 1, settings.process_args.end()};
}

}  // namespace

// Zip signatures are tested first, then "MZ" and then the eight-byte prefix. A body shorter than a
// prefix compares unequal to it, so an empty body gives std::nullopt.
std::optional<PackageFormat> detect_package_format(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "PK\x03\x04"sv) || starts_with(bytes, "PK\x05\x06"sv) ||
      starts_with(bytes, "PK\x07\x08"sv) || starts_with(bytes, "PK00PK\x03\x04"sv)) {
    return PackageFormat::zip;
  }
  if (starts_with(bytes, "MZ"sv)) return PackageFormat::setup_executable;
  if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return PackageFormat::windows_installer;
  return std::nullopt;
}

Status stage_and_launch(platform::Platform& platform, const InstallSettings& settings,
                        const AvailableUpdate& update, std::string_view bytes) {
  auto format = detect_package_format(bytes);
  if (!format) return fail("invalid updater binary format");

  auto folder = create_staging_folder(platform, settings.product_name, update.version);
  if (!folder) return fail(folder.error());

  // A file found in a zip counts as a Windows Installer package only when its name ends in ".msi";
  // any other name keeps the setup-executable default.
  InstallerKind kind = InstallerKind::setup_executable;
  std::string staged_name;  // set for a single staged file, which a failure deletes
  std::string program_name;
  if (*format == PackageFormat::zip) {
    auto extracted = folder->extract_zip(bytes);
    if (!extracted) return extracted;
    auto found = folder->find_installer();
    if (!found) return fail(found.error());
    if (found->empty()) return fail("binary for the current target not found in the archive");
    program_name = *found;
    if (program_name.ends_with(".msi")) kind = InstallerKind::windows_installer;
  } else {
    kind = *format == PackageFormat::setup_executable ? InstallerKind::setup_executable
                                                      : InstallerKind::windows_installer;
    // For example, product "App" and version "1.2.0" give "App-1.2.0-installer.exe" for a setup
    // executable.
    staged_name = settings.product_name + "-" + update.version + "-installer" +
                  (kind == InstallerKind::setup_executable ? ".exe" : ".msi");
    auto written = folder->write_file(staged_name, bytes);
    if (!written) {
      // A partly written file is removed before the write error is returned.
      folder->remove_file(staged_name);
      return written;
    }
    program_name = staged_name;
  }

  // The before-exit action runs before the launch is attempted, so it has already run when the
  // launch then fails.
  if (settings.before_exit) settings.before_exit();

  auto command = installer_command(kind, folder->path_of(program_name), settings.install_mode,
                                   own_arguments(settings), settings.installer_args, system_root());
  auto launched = platform.launch(command.program, command.parameters);
  if (!launched) {
    // Only a single written file is deleted here; the contents of an extracted zip stay in the
    // staging folder.
    if (!staged_name.empty()) folder->remove_file(staged_name);
    return launched;
  }
  return {};
}

Status install_package(platform::Platform& platform, const InstallSettings& settings,
                       const AvailableUpdate& update, std::string_view bytes) {
  auto started = stage_and_launch(platform, settings, update, bytes);
  if (!started) return started;
  // The installer replaces this program: end at once, from this thread, without waiting
  // for the event loop.
  platform.exit_now(0);
  return fail("the process did not end");  // not reached: exit_now does not return
}

Status fetch_and_install(platform::Platform& platform, const InstallSettings& settings,
                         const AvailableUpdate& update) {
  auto bytes = download_package(update, settings);
  if (!bytes) return fail(bytes.error());
  auto verified = verify_package(update, settings.pubkey, *bytes);
  if (!verified) return verified;
  return install_package(platform, settings, update, *bytes);
}

}  // namespace zunri::update
