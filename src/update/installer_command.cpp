/*
 * Builds the program and the single parameter string used to start an installer. A setup
 * executable is run directly, with mode switches ending in /ARGS. After them come the program's
 * own arguments, quoted by escape_rule_a, and then the extra installer arguments as they stand. A
 * Windows Installer package is run through msiexec with the quoted package path, a mode switch,
 * /promptrestart and the extra arguments. The command ends with properties that relaunch the
 * application with its own arguments, quoted by escape_rule_b.
 */
#include "update/installer_command.h"

namespace zunri::update {
namespace {

// Separates words with one space and adds none before the first word.
void append_joined(std::string& out, std::string_view word) {
  if (!out.empty()) out += ' ';
  out += word;
}

}  // namespace

std::string escape_rule_a(std::string_view argument) {
  const bool quote = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  size_t backslashes = 0;
  for (char ch : argument) {
    if (ch == '\\') {
      ++backslashes;
    } else {
      // n backslashes before a double quote become 2n+1: n copied below plus n+1 here.
      if (ch == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += ch;
  }
  if (quote) {
    out.append(backslashes, '\\');  // trailing backslashes doubled before the closing quote
    out += '"';
  }
  return out;
}

std::string escape_rule_b(std::string_view argument) {
  // An empty argument gives four double quotes, and an argument with no blank and no quote is
  // returned unchanged. Otherwise each quote becomes four quotes and the whole text is wrapped in
  // doubled quotes. The exception is an argument that starts with "-" and holds "=", where only
  // the part after the first "=" is wrapped: --dir=a b becomes --dir=""a b"".
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string text;
  for (char ch : argument) {
    if (ch == '"')
      text += "\"\"\"\"";
    else
      text += ch;
  }
  size_t equals = text.find('=');
  if (text.front() == '-' && equals != std::string::npos) {
    return text.substr(0, equals + 1) + "\"\"" + text.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + text + "\"\"";
}

InstallerCommand installer_command(InstallerKind kind, const std::string& staged_path, InstallMode mode,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& installer_args,
                                   const std::optional<std::string>& system_root) {
  InstallerCommand command;
  std::string& p = command.parameters;
  if (kind == InstallerKind::setup_executable) {
    command.program = staged_path;
    switch (mode) {
      case InstallMode::basic_ui:
        p = "/UPDATE /ARGS";
        break;
      case InstallMode::quiet:
        p = "/S /UPDATE /R /ARGS";
        break;
      case InstallMode::passive:
        p = "/P /UPDATE /R /ARGS";
        break;
    }
    for (const auto& argument : arguments) append_joined(p, escape_rule_a(argument));
    for (const auto& argument : installer_args) append_joined(p, argument);
    return command;
  }

  // With SYSTEMROOT set to C:\Windows the program is C:\Windows\System32\msiexec.exe; when
  // SYSTEMROOT is unset, only the bare name is given.
  command.program = system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
  // The package path is quoted: a temporary folder under a user name with a blank would
  // otherwise split it into two arguments and the installer would not start.
  p = "/i \"" + staged_path + "\"";
  switch (mode) {
    case InstallMode::basic_ui:
      append_joined(p, "/qb+");
      break;
    case InstallMode::quiet:
      append_joined(p, "/quiet");
      break;
    case InstallMode::passive:
      append_joined(p, "/passive");
      break;
  }
  append_joined(p, "/promptrestart");
  for (const auto& argument : installer_args) append_joined(p, argument);
  // The launch-arguments property is always added. When the program has no arguments it is
  // LAUNCHAPPARGS="", with an empty quoted value.
  append_joined(p, "AUTOLAUNCHAPP=True");
  std::string launch_args;
  for (const auto& argument : arguments) append_joined(launch_args, escape_rule_b(argument));
  append_joined(p, "LAUNCHAPPARGS=\"" + launch_args + "\"");
  return command;
}

}  // namespace zunri::update
