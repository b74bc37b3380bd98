; Starting the program when the user signs in: the user's Run value, with the program's
; background switch (the main window stays hidden until the user opens it).
;
; The choice: /AUTOSTART=1 or /AUTOSTART=0 on the command line; else the page's checkbox (on for a
; first install); else, for a silent or passive run, on for a first install and, over an installed
; copy (/UPDATE, or an uninstall entry), exactly what the user has. The system's start-up apps
; settings turn a Run value off without removing it, in StartupApproved\Run; only a choice of
; "on" made here clears that record, so an update never turns back on what the user turned off,
; nor makes again a value the user removed.

!include LogicLib.nsh
!include nsDialogs.nsh

!define ZUNRI_RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define ZUNRI_STARTUP_APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define ZUNRI_RUN_VALUE "${ZUNRI_PRODUCT_NAME}"
!define ZUNRI_BACKGROUND_SWITCH "--background"

; 1 (on), 0 (off) or keep (as the user has it).
Var autostart_choice
Var autostart_checkbox
Var autostart_was_on

; In .onInit, after the command line is read, with the installed copy's
; folder from the uninstall entry (empty when none).
!macro ZUNRI_CHOOSE_AUTOSTART _installed_location
  ${If} $flag_autostart != ""
    StrCpy $autostart_choice $flag_autostart
  ${ElseIf} ${_installed_location} != ""
  ${OrIf} $flag_update == 1
    StrCpy $autostart_choice keep
  ${Else}
    StrCpy $autostart_choice 1
  ${EndIf}
!macroend

; The page with the checkbox "Start <product> when I sign in": interactive runs only, and not
; when the command line chose.
Function AutostartPage
  ${If} $flag_passive == 1
  ${OrIf} $flag_autostart != ""
    Abort
  ${EndIf}
  ; Over an installed copy the box shows whether the value is there.
  StrCpy $autostart_was_on 1
  ${If} $autostart_choice == keep
    ReadRegStr $autostart_was_on HKCU "${ZUNRI_RUN_KEY}" "${ZUNRI_RUN_VALUE}"
    ${If} $autostart_was_on == ""
      StrCpy $autostart_was_on 0
    ${Else}
      StrCpy $autostart_was_on 1
    ${EndIf}
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Start-up" "Choose whether ${ZUNRI_PRODUCT_NAME} starts when you sign in."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 24u "${ZUNRI_PRODUCT_NAME} then waits in the notification area; open it from there."
  Pop $0
  ${NSD_CreateCheckbox} 0 30u 100% 12u "Start ${ZUNRI_PRODUCT_NAME} when I sign in"
  Pop $autostart_checkbox
  ${If} $autostart_was_on == 1
    ${NSD_Check} $autostart_checkbox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function AutostartPageLeave
  ${NSD_GetState} $autostart_checkbox $0
  ${If} $0 != ${BST_CHECKED}
    StrCpy $autostart_choice 0
  ${ElseIf} $autostart_choice == keep
  ${AndIf} $autostart_was_on == 1
    ; Left as it was: the start-up apps settings' record stays too.
  ${Else}
    StrCpy $autostart_choice 1
  ${EndIf}
FunctionEnd

; In the install section, once the program is in place.
!macro ZUNRI_APPLY_AUTOSTART
  ${If} $autostart_choice == 1
    WriteRegStr HKCU "${ZUNRI_RUN_KEY}" "${ZUNRI_RUN_VALUE}" '"$INSTDIR\zunri.exe" ${ZUNRI_BACKGROUND_SWITCH}'
    DeleteRegValue HKCU "${ZUNRI_STARTUP_APPROVED_KEY}" "${ZUNRI_RUN_VALUE}"
  ${ElseIf} $autostart_choice == 0
    DeleteRegValue HKCU "${ZUNRI_RUN_KEY}" "${ZUNRI_RUN_VALUE}"
    DeleteRegValue HKCU "${ZUNRI_STARTUP_APPROVED_KEY}" "${ZUNRI_RUN_VALUE}"
  ${Else}
    ; Kept: a value that is there names this install's program again; none is made.
    ClearErrors
    ReadRegStr $0 HKCU "${ZUNRI_RUN_KEY}" "${ZUNRI_RUN_VALUE}"
    ${IfNot} ${Errors}
      WriteRegStr HKCU "${ZUNRI_RUN_KEY}" "${ZUNRI_RUN_VALUE}" '"$INSTDIR\zunri.exe" ${ZUNRI_BACKGROUND_SWITCH}'
    ${EndIf}
  ${EndIf}
!macroend

!macro ZUNRI_REMOVE_AUTOSTART
  DeleteRegValue HKCU "${ZUNRI_RUN_KEY}" "${ZUNRI_RUN_VALUE}"
  DeleteRegValue HKCU "${ZUNRI_STARTUP_APPROVED_KEY}" "${ZUNRI_RUN_VALUE}"
!macroend
