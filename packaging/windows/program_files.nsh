; The installed program's files, and the steps that put them in place, replace them and take
; them away. Used by both the installer and the uninstaller sections (so: macros, no functions).

!include LogicLib.nsh

; Every file of the installed program: name in the install folder, file in the build.
!macro ZUNRI_PROGRAM_FILES _step
  !insertmacro ${_step} "zunri.exe" "${ZUNRI_PROGRAM}"
  !insertmacro ${_step} "WebView2Loader.dll" "${ZUNRI_WEBVIEW2_LOADER}"
  !insertmacro ${_step} "icon.ico" "${ZUNRI_ICON}"
!macroend

; Leaves the installer (or uninstaller) with a message and a non-zero exit code. An update
; asked to start the program (/R) starts the installed copy, as it was, with the arguments it
; was given: the user who chose to update is not left without the program.
!macro ZUNRI_FAIL _message
  DetailPrint "${_message}"
  !ifndef __UNINSTALL__
    ${If} $flag_update == 1
    ${AndIf} $flag_run == 1
    ${AndIf} ${FileExists} "$INSTDIR\zunri.exe"
      Call StartProgram
    ${EndIf}
  !endif
  MessageBox MB_ICONSTOP "${_message}" /SD IDOK
  SetErrorLevel 3
  Abort "${_message}"
!macroend

; $R1 = 1 when _name in the install folder cannot be opened for writing: Windows keeps the
; image of a running program and its loaded DLLs locked.
!macro _ZUNRI_CHECK_NOT_LOCKED _name _source
  ${If} ${FileExists} "$INSTDIR\${_name}"
    ClearErrors
    FileOpen $R2 "$INSTDIR\${_name}" a
    ${If} ${Errors}
      StrCpy $R1 1
    ${Else}
      FileClose $R2
    ${EndIf}
  ${EndIf}
!macroend

; Waits, up to ZUNRI_WAIT_SECONDS, for the installed program to end: it runs while its
; single-instance mutex exists or one of its files is locked. Fails when the time is up.
!define /math ZUNRI_WAIT_MS ${ZUNRI_WAIT_SECONDS} * 1000
!macro ZUNRI_WAIT_UNTIL_PROGRAM_ENDS
  StrCpy $R0 0
  ${Do}
    StrCpy $R1 0
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${ZUNRI_RUNNING_MUTEX}") p .R2'
    ${If} $R2 P<> 0
      System::Call 'kernel32::CloseHandle(p R2)'
      StrCpy $R1 1
    ${EndIf}
    !insertmacro ZUNRI_PROGRAM_FILES _ZUNRI_CHECK_NOT_LOCKED
    ${IfThen} $R1 == 0 ${|} ${ExitDo} ${|}
    ${If} $R0 == 0
      DetailPrint "Waiting for ${ZUNRI_PRODUCT_NAME} to close..."
    ${EndIf}
    ${If} $R0 >= ${ZUNRI_WAIT_MS}
      !insertmacro ZUNRI_FAIL "${ZUNRI_PRODUCT_NAME} is still running in $INSTDIR and could not be replaced. Close it and run the installer again."
    ${EndIf}
    Sleep 250
    IntOp $R0 $R0 + 250
  ${Loop}
!macroend

!macro _ZUNRI_UNPACK _name _source
  File "/oname=${_name}" "${_source}"
!macroend

; Moves the installed file aside, then the new one in; $R1 = 1 once a step has failed.
!macro _ZUNRI_SWAP_IN _name _source
  ${If} $R1 == 0
  ${AndIf} ${FileExists} "$INSTDIR\${_name}"
    ClearErrors
    Rename "$INSTDIR\${_name}" "$INSTDIR\.update-old\${_name}"
    ${IfThen} ${Errors} ${|} StrCpy $R1 1 ${|}
  ${EndIf}
  ${If} $R1 == 0
    ClearErrors
    Rename "$INSTDIR\.update-new\${_name}" "$INSTDIR\${_name}"
    ${IfThen} ${Errors} ${|} StrCpy $R1 1 ${|}
  ${EndIf}
!macroend

!macro _ZUNRI_PUT_BACK _name _source
  ${If} ${FileExists} "$INSTDIR\.update-old\${_name}"
    Delete "$INSTDIR\${_name}"
    Rename "$INSTDIR\.update-old\${_name}" "$INSTDIR\${_name}"
  ${EndIf}
!macroend

; Puts the new files in place as a whole or not at all: they are unpacked beside the installed
; ones first (a file that cannot be written fails the installation there, with the installed
; copy untouched), then swapped in by renames inside the install folder; a rename that fails
; puts the old files back before the installation fails.
!macro ZUNRI_REPLACE_PROGRAM_FILES
  RMDir /r "$INSTDIR\.update-new"
  RMDir /r "$INSTDIR\.update-old"
  SetOutPath "$INSTDIR\.update-new"
  !insertmacro ZUNRI_PROGRAM_FILES _ZUNRI_UNPACK
  CreateDirectory "$INSTDIR\.update-old"
  StrCpy $R1 0
  !insertmacro ZUNRI_PROGRAM_FILES _ZUNRI_SWAP_IN
  ${If} $R1 == 1
    ; Out of .update-new first: a process's current folder cannot be removed.
    SetOutPath "$INSTDIR"
    !insertmacro ZUNRI_PROGRAM_FILES _ZUNRI_PUT_BACK
    RMDir /r "$INSTDIR\.update-new"
    RMDir /r "$INSTDIR\.update-old"
    !insertmacro ZUNRI_FAIL "The files in $INSTDIR could not be replaced; the installed copy is unchanged."
  ${EndIf}
  SetOutPath "$INSTDIR"
  RMDir /r "$INSTDIR\.update-new"
  RMDir /r "$INSTDIR\.update-old"
!macroend

!macro _ZUNRI_DELETE _name _source
  Delete "$INSTDIR\${_name}"
!macroend

!macro ZUNRI_DELETE_PROGRAM_FILES
  !insertmacro ZUNRI_PROGRAM_FILES _ZUNRI_DELETE
!macroend

; _result: the install folder's size in KiB, for the uninstall entry.
!macro ZUNRI_INSTALLED_SIZE_KB _result
  ${GetSize} "$INSTDIR" "/S=0K" ${_result} $R1 $R2
!macroend
