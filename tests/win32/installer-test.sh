#!/usr/bin/env bash
# The setup executable under wine (run on a private X display: the passive installer shows
# its progress window). Builds test installers with packaging/windows/build-installer.sh whose
# program is the command-line recorder, then checks:
#   install   a silent install puts the files, the Start-menu shortcut, the uninstall entry and
#             the Run value (start at sign-in, in the background) in place; the uninstaller takes
#             them away again, with the start-up apps settings' record of the value
#   sign-in   /AUTOSTART=1|0 chooses; an update (A to B) keeps the user's choice: a removed Run
#             value is not made again, one turned off in the start-up apps settings stays off
#   arguments the update's command line (/P /UPDATE /R /ARGS ...) hands each argument to the
#             program exactly, however long the list; the flags count only before /ARGS
#   update    over a program that keeps running: fails with a non-zero status after its
#             bounded wait, installed files unchanged; over one that ends while it waits:
#             replaced (and a Start-menu shortcut the user removed stays removed); a file that
#             can be written but not renamed (held open by another process): the files already
#             swapped are put back, the installed copy stays as it was
#   tests/win32/installer-test.sh <build-win dir> <installer_launch.exe> <recorder.exe> <win32_probe.exe>
set -euo pipefail
build=$(cd "$1" && pwd)
launcher=$2
recorder=$3
probe=$4
here=$(cd "$(dirname "$0")" && pwd)
work="$build/installer-test"
rm -rf "$work"
mkdir -p "$work"

export WINEPREFIX="$build/wine-installer"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=;mscoree=;mshtml="
export WINEARCH=win64
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
# The prefix's windows belong to this display: a fresh server for this run, stopped at the end.
wineserver -k >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
fi
wineserver -p60 >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $* ($SECONDS s)"; }
run() { "$wine" "$@" </dev/null; }
windows_path() { echo "Z:${1//\//\\}"; }

user_dir="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}"
app="$user_dir/AppData/Local/Programs/Zunri"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zunri.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\app.zunri.desktop'
record="$work/record.txt"
# The uninstall entry names the publisher of config/app.json.
publisher=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["publisher"])' "$here/../../config/app.json")
record_win=$(windows_path "$record")

reg_value_of() { run reg query "$1" /v "$2" 2>/dev/null | sed -n "s/^ *$2 *REG_[A-Z_]* *//p" | tr -d '\r'; }
reg_value() { reg_value_of "$key" "$1"; }
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
approved_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run'
run_value() { reg_value_of "$run_key" Zunri; }
approved_value() { reg_value_of "$approved_key" Zunri; }
# What the start-up apps settings write when the user turns an entry off (03: off, then a time).
turn_off_in_settings() {
  run reg add "$approved_key" /v Zunri /t REG_BINARY /d 030000000102030405060708 /f >/dev/null 2>&1 ||
    fail "could not write the start-up apps record"
}
expect_value() {
  local got
  got=$(reg_value "$1")
  [ "$got" = "$2" ] || fail "uninstall entry $1: got '$got', expected '$2'"
}
# The state a test starts from: nothing installed.
clean_install() {
  rm -rf "$app" "$shortcut"
  run reg delete "$key" /f >/dev/null 2>&1 || true
  run reg delete "$run_key" /v Zunri /f >/dev/null 2>&1 || true
  run reg delete "$approved_key" /v Zunri /f >/dev/null 2>&1 || true
}

# Test installers: A and B carry different programs (B's recorder has bytes appended, which
# Windows ignores) and versions; a short bounded wait keeps the update cases quick.
cp "$recorder" "$work/program-a.exe"
cp "$recorder" "$work/program-b.exe"
printf 'version B' >>"$work/program-b.exe"
make_setup() {
  "$here/../../packaging/windows/build-installer.sh" "$build" "$work/$1" -DZUNRI_TEST_RECORD_UI -DZUNRI_WAIT_SECONDS=8 \
    "-DZUNRI_PROGRAM=$work/program-$1.exe" "${@:2}" | tail -n1
}
step "making the test installers"
setup_a=$(make_setup a)
setup_b=$(make_setup b -DZUNRI_VERSION=0.2.0 -DZUNRI_VERSION_NUMERIC=0.2.0.0)

step "install: silent"
clean_install
status=0
run "$setup_a" /S || status=$?
[ "$status" = 0 ] || fail "silent install exited with $status"
cmp -s "$app/zunri.exe" "$work/program-a.exe" || fail "zunri.exe is not the program"
for f in WebView2Loader.dll icon.ico uninstall.exe; do
  [ -f "$app/$f" ] || fail "$f is missing"
done
cmp -s "$app/icon.ico" "$here/../../icons/icon.ico" || fail "icon.ico differs"
[ -f "$shortcut" ] || fail "the Start-menu shortcut is missing"
[ "$(cat "$app/installer-ui.txt" 2>/dev/null)" = silent ] || fail "/S did not make the install silent"
install_dir_win='C:\users\'"${USER:-$(id -un)}"'\AppData\Local\Programs\Zunri'
expect_value DisplayName Zunri
expect_value DisplayVersion 0.1.1
expect_value Publisher "$publisher"
expect_value DisplayIcon "\"$install_dir_win\\zunri.exe\",0"
expect_value UninstallString "\"$install_dir_win\\uninstall.exe\""
expect_value InstallLocation "$install_dir_win"
run_data="\"$install_dir_win\\zunri.exe\" --background"
[ "$(run_value)" = "$run_data" ] || fail "Run value: got '$(run_value)', expected '$run_data'"
[ -f "$record" ] && fail "the program was started without /R"

step "install: the uninstaller removes it"
turn_off_in_settings
run "$app/uninstall.exe" /S || fail "the uninstaller exited with $?"
# The uninstaller runs on from a copy of itself in the temporary folder.
for _ in $(seq 1 100); do
  [ ! -e "$app" ] && [ -z "$(reg_value DisplayName)" ] && break
  sleep 0.2
done
[ ! -e "$app" ] || fail "the install folder is still there: $(ls "$app")"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
[ -z "$(reg_value DisplayName)" ] || fail "the uninstall entry is still there"
[ -z "$(run_value)" ] || fail "the Run value is still there"
[ -z "$(approved_value)" ] || fail "the start-up apps record is still there"

# Start at sign-in across an update (B over A): what A's install chose, what the user then did,
# B's flags, and the Run value and start-up apps record expected afterwards.
off=030000000102030405060708
sign_in_case() { # what, A's flags, user's change (none|remove|turn-off), B's flags, Run value there (1|0), record
  local what=$1 a_flags=$2 change=$3 b_flags=$4 run_there=$5 record_after=$6 status=0
  step "sign-in: $what"
  clean_install
  # shellcheck disable=SC2086 # the flags are words
  run "$setup_a" /S $a_flags || fail "$what: install A exited with $?"
  case $change in
    remove) run reg delete "$run_key" /v Zunri /f >/dev/null 2>&1 || fail "$what: could not remove the value" ;;
    turn-off) turn_off_in_settings ;;
  esac
  # shellcheck disable=SC2086
  run "$setup_b" /S /UPDATE $b_flags || status=$?
  [ "$status" = 0 ] || fail "$what: the update exited with $status"
  cmp -s "$app/zunri.exe" "$work/program-b.exe" || fail "$what: zunri.exe was not replaced"
  if [ "$run_there" = 1 ]; then
    [ "$(run_value)" = "$run_data" ] || fail "$what: Run value '$(run_value)', expected '$run_data'"
  else
    [ -z "$(run_value)" ] || fail "$what: the Run value is there: '$(run_value)'"
  fi
  [ "$(approved_value)" = "$record_after" ] || fail "$what: start-up apps record '$(approved_value)', expected '$record_after'"
}
sign_in_case "an update keeps it on" "" none "" 1 ""
sign_in_case "an update keeps it turned off in the settings" "" turn-off "" 1 "$off"
sign_in_case "an update does not make a removed value again" "" remove "" 0 ""
sign_in_case "an update keeps it off when installed without it" /AUTOSTART=0 none "" 0 ""
sign_in_case "/AUTOSTART=1 on an update turns it on again" "" turn-off /AUTOSTART=1 1 ""
sign_in_case "/AUTOSTART=0 on an update takes it away" "" turn-off /AUTOSTART=0 0 ""
sign_in_case "/AUTOSTART after /ARGS is the program's" "" remove "/ARGS /AUTOSTART=1" 0 ""

step "arguments: the update's command line with the argument table"
clean_install
run "$launcher" "$setup_a" "$record_win" table || fail "argument table (exit $?)"
[ "$(cat "$app/installer-ui.txt" 2>/dev/null)" = shown ] || fail "/P did not show the progress window"

step "arguments: a list beyond 1024 characters"
run "$launcher" "$setup_a" "$record_win" long || fail "long argument list (exit $?)"

step "arguments: /S after /ARGS is the program's"
run "$launcher" "$setup_a" "$record_win" raw "/P /UPDATE /R /ARGS /S /D=x" /S /D=x || fail "/S after /ARGS (exit $?)"
[ "$(cat "$app/installer-ui.txt" 2>/dev/null)" = shown ] || fail "/S after /ARGS made the install silent"

step "arguments: /S before /ARGS makes it silent"
run "$launcher" "$setup_a" "$record_win" raw "/S /UPDATE /R /ARGS x" x || fail "/S before /ARGS (exit $?)"
[ "$(cat "$app/installer-ui.txt" 2>/dev/null)" = silent ] || fail "/S before /ARGS did not make the install silent"

step "arguments: no /R, no start"
run "$launcher" "$setup_a" "$record_win" raw-not-started "/S /UPDATE /ARGS x" || fail "without /R (exit $?)"

# An update (B over A) that must fail: a non-zero status, and the installed copy exactly as it was.
expect_failed_update() {
  local what=$1 status=0 started=$SECONDS
  run "$setup_b" /S /UPDATE || status=$?
  echo "the update $what ended after $((SECONDS - started)) s with status $status"
  [ "$status" != 0 ] || fail "the update $what reported success"
  cmp -s "$app/zunri.exe" "$work/program-a.exe" || fail "zunri.exe changed although the update $what failed"
  [ ! -e "$app/.update-new" ] && [ ! -e "$app/.update-old" ] || fail "the update $what left its staging folders"
  expect_value DisplayVersion 0.1.1
}

# A program that is still running: the installed recorder, holding its file and staying.
start_installed() {
  ZUNRI_RECORD_FILE=$(windows_path "$work/running.txt") ZUNRI_RECORD_STAY_MS=$1 ZUNRI_RECORD_MUTEX=${2:-} \
    "$wine" "$app/zunri.exe" </dev/null >/dev/null 2>&1 &
  running=$!
  for _ in $(seq 1 300); do
    [ -s "$work/running.txt" ] && return 0
    sleep 0.1
  done
  fail "the installed program did not start"
}

step "update: the program keeps running (its files locked)"
clean_install
run "$setup_a" /S || fail "install A exited with $?"
rm -f "$work/running.txt"
start_installed 30000
expect_failed_update "over a running program"
kill "$running" 2>/dev/null || true
wait "$running" 2>/dev/null || true

step "update: the program keeps running (its single-instance mutex held, files free)"
# A program elsewhere holding the mutex: the installed copy is running all the same.
rm -f "$work/running.txt"
ZUNRI_RECORD_FILE=$(windows_path "$work/running.txt") ZUNRI_RECORD_STAY_MS=30000 ZUNRI_RECORD_MUTEX=app.zunri.desktop-sim \
  "$wine" "$work/program-a.exe" </dev/null >/dev/null 2>&1 &
running=$!
for _ in $(seq 1 300); do [ -s "$work/running.txt" ] && break; sleep 0.1; done
expect_failed_update "while the mutex is held"
kill "$running" 2>/dev/null || true
wait "$running" 2>/dev/null || true

step "update: the program ends while the installer waits"
rm -f "$work/running.txt" "$shortcut"
start_installed 2000
status=0
run "$setup_b" /S /UPDATE || status=$?
[ "$status" = 0 ] || fail "the update after the program ended exited with $status"
cmp -s "$app/zunri.exe" "$work/program-b.exe" || fail "zunri.exe was not replaced"
expect_value DisplayVersion 0.2.0
[ ! -e "$shortcut" ] || fail "the update made the Start-menu shortcut the user had removed"
wait "$running" 2>/dev/null || true

step "update: a file that cannot be renamed puts back what was swapped"
# The loader DLL is held open sharing reading and writing, not deletion: the wait sees nothing
# locked, zunri.exe is swapped first, the loader's rename fails, and zunri.exe must come back.
clean_install
run "$setup_a" /S || fail "install A exited with $?"
rm -f "$work/held"
"$wine" "$probe" hold "$(windows_path "$app/WebView2Loader.dll")" 60000 "$(windows_path "$work/held")" rw \
  </dev/null >/dev/null 2>&1 &
holder=$!
for _ in $(seq 1 300); do [ -e "$work/held" ] && break; sleep 0.1; done
[ -e "$work/held" ] || fail "the loader DLL was not held"
expect_failed_update "with a file that cannot be renamed"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

step "done"
if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
