/*
 * Checks how installer_command builds the program and parameter string that starts an update
 * installer. Setup executables get mode flags, then "/ARGS", then the program's own arguments
 * quoted by rule A, then the installer arguments as given. Windows Installer packages go through
 * msiexec, with the quoted package path, a mode flag, the installer arguments and the program's
 * arguments joined inside LAUNCHAPPARGS under rule B. The last argument of installer_command, when
 * present, is the folder that msiexec is found under.
 */
#include "update/installer_command.h"

#include <gtest/gtest.h>

namespace zunri::update {
namespace {

struct EscapeCase {
  const char* argument;
  const char* expected;
};

TEST(RuleA, QuotesAndEscapesLikeTheWindowsCommandLine) {
  const EscapeCase cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"/flag", R"("/flag")"},
      {R"(C:\My Files\)", R"("C:\My Files\\")"},
      {R"(C:\NoBlank\)", R"(C:\NoBlank\)"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(a\\"b)", R"(a\\\\\"b)"},
      {R"(back\\slashes)", R"(back\\slashes)"},
      {R"(end in two\\)", R"("end in two\\\\")"},
      {R"(quote"only)", R"(quote\"only)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(escape_rule_a(c.argument), c.expected);
  }
}

// Each expected value is an argument quoted with an inner quote written "", and then every quote
// doubled for the property. For example, say "hi" → "say ""hi""" → ""say """"hi"""""". The rows
// show the text up to '=' left bare only for dash options: -x=1=2 3 splits at the first '=', while
// x=1 2 is quoted whole.
TEST(RuleB, QuotesInsideTheLaunchArgumentsProperty) {
  const EscapeCase cases[] = {
      {"", R"("""")"},
      {"plain", "plain"},
      {"--flag=value", "--flag=value"},
      {"--name=a b", R"(--name=""a b"")"},
      {"two words", R"(""two words"")"},
      {R"(say "hi")", R"(""say """"hi"""""")"},
      {R"(a"b)", R"(""a""""b"")"},
      {"-x=1=2 3", R"(-x=""1=2 3"")"},
      {"no-equals here", R"(""no-equals here"")"},
      {"x=1 2", R"(""x=1 2"")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(escape_rule_b(c.argument), c.expected);
  }
}

// With no program arguments, nothing follows /ARGS. Quiet and passive add /R, and the path is used
// as the program unchanged.
TEST(InstallerCommand, SetupExecutableParametersPerInstallMode) {
  struct Case {
    InstallMode mode;
    const char* expected;
  };
  const Case cases[] = {
      {InstallMode::basic_ui, "/UPDATE /ARGS"},
      {InstallMode::quiet, "/S /UPDATE /R /ARGS"},
      {InstallMode::passive, "/P /UPDATE /R /ARGS"},
  };
  for (const auto& c : cases) {
    auto command = installer_command(InstallerKind::setup_executable, "/tmp/x/Zunri-0.2.0-installer.exe",
                                     c.mode, {}, {}, std::nullopt);
    EXPECT_EQ(command.program, "/tmp/x/Zunri-0.2.0-installer.exe");
    EXPECT_EQ(command.parameters, c.expected);
  }
}

// The empty argument becomes "" and the quoted path doubles its trailing backslash. The installer
// arguments follow unescaped: /D=C:\x starting with '/' is not quoted as rule A would quote it.
TEST(InstallerCommand, SetupExecutableGetsEscapedArgumentsThenInstallerArguments) {
  auto command =
      installer_command(InstallerKind::setup_executable, "setup.exe", InstallMode::passive,
                        {"--minimized", R"(C:\My Files\)", ""}, {"/D=C:\\x", "/NCRC"}, std::nullopt);
  EXPECT_EQ(command.parameters, R"(/P /UPDATE /R /ARGS --minimized "C:\My Files\\" "" /D=C:\x /NCRC)");
}

TEST(InstallerCommand, WindowsInstallerPerInstallMode) {
  struct Case {
    InstallMode mode;
    const char* flag;
  };
  const Case cases[] = {
      {InstallMode::basic_ui, "/qb+"}, {InstallMode::quiet, "/quiet"}, {InstallMode::passive, "/passive"}};
  for (const auto& c : cases) {
    auto command = installer_command(InstallerKind::windows_installer, R"(C:\Temp\Zunri-0.2.0-installer.msi)",
                                     c.mode, {}, {}, std::string(R"(C:\Windows)"));
    // Given C:\Windows, msiexec is taken from System32 under it. The package path is always
    // quoted, and with no program arguments LAUNCHAPPARGS is an empty "".
    EXPECT_EQ(command.program, R"(C:\Windows\System32\msiexec.exe)");
    EXPECT_EQ(command.parameters, std::string(R"(/i "C:\Temp\Zunri-0.2.0-installer.msi" )") + c.flag +
                                      R"( /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
  }
}

TEST(InstallerCommand, WindowsInstallerWithoutSystemRootIsPlainMsiexec) {
  auto command = installer_command(InstallerKind::windows_installer, "p.msi", InstallMode::passive, {}, {},
                                   std::nullopt);
  EXPECT_EQ(command.program, "msiexec.exe");
}

TEST(InstallerCommand, WindowsInstallerPathWithABlankStaysOneArgument) {
  auto command = installer_command(
      InstallerKind::windows_installer,
      R"(C:\Users\Jane Doe\AppData\Local\Temp\Zunri-0.2.0-updater-abc123\Zunri-0.2.0-installer.msi)",
      InstallMode::passive, {}, {}, std::nullopt);
  // The path with a blank must follow /i as one quoted argument.
  EXPECT_EQ(command.parameters.substr(0, 3), "/i ");
  EXPECT_NE(
      command.parameters.find(
          R"("C:\Users\Jane Doe\AppData\Local\Temp\Zunri-0.2.0-updater-abc123\Zunri-0.2.0-installer.msi")"),
      std::string::npos);
}

TEST(InstallerCommand, WindowsInstallerCarriesInstallerArgumentsAndLaunchArguments) {
  auto command = installer_command(InstallerKind::windows_installer, "p.msi", InstallMode::passive,
                                   {"--name=a b", "", "plain"}, {"REBOOT=ReallySuppress"}, std::nullopt);
  // The order is /i path, mode flag, /promptrestart, installer arguments, AUTOLAUNCHAPP=True, then
  // LAUNCHAPPARGS. In that property, --name=a b becomes --name=""a b"", the empty argument becomes
  // """" and plain stays bare.
  EXPECT_EQ(
      command.parameters,
      R"(/i "p.msi" /passive /promptrestart REBOOT=ReallySuppress AUTOLAUNCHAPP=True LAUNCHAPPARGS="--name=""a b"" """" plain")");
}

}  // namespace
}  // namespace zunri::update
