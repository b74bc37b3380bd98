; The Windows setup executable: a per-user install (no elevation) into
; %LOCALAPPDATA%\Programs\<product>, a Start-menu shortcut and an uninstaller with its entry
; under the user's Uninstall key.
;
; Built by build-installer.sh, which hands makensis the build's facts in ZUNRI_CONFIG (product
; name, version, identifier, publisher and the paths of the files to ship; the build writes that
; file from config/app.json) and the output folder in ZUNRI_OUT_DIR.
;
; Command line (flags are read only before /ARGS; everything after it is the program's):
;   /S        silent: no window at all
;   /P        passive: the progress page only, closing by itself
;   /UPDATE   replacing an installed copy: as a first install, but the Start-menu shortcut is
;             not made again
;   /R        start the program when done
;   /AUTOSTART=1, /AUTOSTART=0
;             start the program in the background when the user signs in, or not (the user's Run
;             value); without it: the page's checkbox, on for a first install, and an installed
;             copy keeps the user's choice (autostart.nsh)
;   /ARGS ... the program's arguments, handed on exactly as received

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "${ZUNRI_CONFIG}"
!define ZUNRI_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${ZUNRI_IDENTIFIER}"
; The running program holds this mutex (its single-instance mark) for as long as it runs.
!define ZUNRI_RUNNING_MUTEX "${ZUNRI_IDENTIFIER}-sim"
!ifndef ZUNRI_WAIT_SECONDS
  !define ZUNRI_WAIT_SECONDS 30
!endif
!ifndef ZUNRI_OUT_FILE
  !define ZUNRI_OUT_FILE "${ZUNRI_PRODUCT_NAME}_${ZUNRI_VERSION}_x64-setup.exe"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!addincludedir "${__FILEDIR__}"
!include command_line.nsh
!include program_files.nsh
!include autostart.nsh

; Signed releases: makensis has the uninstaller signed before it packs it into the setup
; (tools/release passes the signing command; it signs the setup itself afterwards).
!ifdef ZUNRI_SIGN_COMMAND
  !uninstfinalize '"${ZUNRI_SIGN_COMMAND}" "%1"' = 0
!endif

Name "${ZUNRI_PRODUCT_NAME}"
OutFile "${ZUNRI_OUT_DIR}/${ZUNRI_OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${ZUNRI_PRODUCT_NAME}"
; A file that cannot be written fails the installation: never reported as success.
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show
BrandingText "${ZUNRI_PRODUCT_NAME} ${ZUNRI_VERSION}"

; The setup executable's own version resource.
VIProductVersion "${ZUNRI_VERSION_NUMERIC}"
VIFileVersion "${ZUNRI_VERSION_NUMERIC}"
VIAddVersionKey /LANG=1033 "ProductName" "${ZUNRI_PRODUCT_NAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${ZUNRI_PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${ZUNRI_PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${ZUNRI_VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${ZUNRI_VERSION}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "${ZUNRI_OUT_FILE}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© ${ZUNRI_PUBLISHER}"

!define MUI_ICON "${ZUNRI_ICON}"
!define MUI_UNICON "${ZUNRI_ICON}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessInteractive
!insertmacro MUI_PAGE_WELCOME
Page custom AutostartPage AutostartPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessInteractive
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${ZUNRI_PRODUCT_NAME}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!define MUI_PAGE_CUSTOMFUNCTION_SHOW HideRunOptionWhenStarted
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Var program_started

Function .onInit
  Call ReadCommandLine
  ; NSIS itself turns silent on an unquoted /S anywhere on the line, the program's arguments
  ; included: the flags before /ARGS alone decide.
  ${If} $flag_silent == 1
    SetSilent silent
  ${Else}
    SetSilent normal
  ${EndIf}
  ; An update goes where the installed copy is; NSIS would also take a " /D=" from anywhere on
  ; the line (the program's arguments included), so the folder is always set here.
  ReadRegStr $INSTDIR HKCU "${ZUNRI_UNINSTALL_KEY}" "InstallLocation"
  !insertmacro ZUNRI_CHOOSE_AUTOSTART $INSTDIR
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${ZUNRI_PRODUCT_NAME}"
  ${EndIf}
  StrCpy $program_started 0
FunctionEnd

Function SkipUnlessInteractive
  ${If} $flag_passive == 1
    Abort
  ${EndIf}
FunctionEnd

Function HideRunOptionWhenStarted
  ${If} $program_started == 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

; Starts the installed program with the arguments that followed /ARGS, as they stand.
Function StartProgram
  SetOutPath "$INSTDIR"
  !insertmacro ZUNRI_START_WITH_PASSED_ARGUMENTS "$INSTDIR\zunri.exe"
  StrCpy $program_started 1
FunctionEnd

Section "Install"
  ${If} $flag_passive == 1
    SetAutoClose true
  ${EndIf}
  !ifdef ZUNRI_TEST_RECORD_UI
    ; Test builds: record whether this run shows a window, for the command-line tests.
    CreateDirectory "$INSTDIR"
    FileOpen $0 "$INSTDIR\installer-ui.txt" w
    ${If} ${Silent}
      FileWrite $0 "silent"
    ${Else}
      FileWrite $0 "shown"
    ${EndIf}
    FileClose $0
  !endif

  !insertmacro ZUNRI_WAIT_UNTIL_PROGRAM_ENDS
  !insertmacro ZUNRI_REPLACE_PROGRAM_FILES

  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; An update leaves the Start menu as the user keeps it (a removed shortcut stays removed).
  ${If} $flag_update == 0
    CreateShortCut "$SMPROGRAMS\${ZUNRI_PRODUCT_NAME}.lnk" "$INSTDIR\zunri.exe" "" "$INSTDIR\zunri.exe" 0
  ${EndIf}

  WriteRegStr HKCU "${ZUNRI_UNINSTALL_KEY}" "DisplayName" "${ZUNRI_PRODUCT_NAME}"
  WriteRegStr HKCU "${ZUNRI_UNINSTALL_KEY}" "DisplayVersion" "${ZUNRI_VERSION}"
  WriteRegStr HKCU "${ZUNRI_UNINSTALL_KEY}" "Publisher" "${ZUNRI_PUBLISHER}"
  WriteRegStr HKCU "${ZUNRI_UNINSTALL_KEY}" "Comments" "${ZUNRI_DESCRIPTION}"
  WriteRegStr HKCU "${ZUNRI_UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\zunri.exe",0'
  WriteRegStr HKCU "${ZUNRI_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${ZUNRI_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${ZUNRI_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${ZUNRI_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${ZUNRI_UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro ZUNRI_INSTALLED_SIZE_KB $0
  WriteRegDWORD HKCU "${ZUNRI_UNINSTALL_KEY}" "EstimatedSize" $0
  !insertmacro ZUNRI_APPLY_AUTOSTART

  ${If} $flag_run == 1
    Call StartProgram
  ${EndIf}
SectionEnd

Section "Uninstall"
  !insertmacro ZUNRI_WAIT_UNTIL_PROGRAM_ENDS
  !insertmacro ZUNRI_DELETE_PROGRAM_FILES
  Delete "$INSTDIR\uninstall.exe"
  !ifdef ZUNRI_TEST_RECORD_UI
    Delete "$INSTDIR\installer-ui.txt"
  !endif
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${ZUNRI_PRODUCT_NAME}.lnk"
  DeleteRegKey HKCU "${ZUNRI_UNINSTALL_KEY}"
  !insertmacro ZUNRI_REMOVE_AUTOSTART
SectionEnd
