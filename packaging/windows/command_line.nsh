; The setup executable's command line: the flags before /ARGS, and the program's arguments
; after it, which are handed on to the program untouched.
;
; NSIS scans the whole line on its own (an unquoted /S anywhere makes it silent, the first
; " /D=" cuts its copy of the line), so the flags are read here from the line as the system
; holds it, and only up to the first /ARGS. The program's arguments never pass through an NSIS
; string (at most NSIS_MAX_STRLEN characters): they are copied from the system's line in memory
; when the program is started, so a list of any length reaches it whole.

!include LogicLib.nsh

Var flag_silent
Var flag_passive
Var flag_update
Var flag_run
Var flag_autostart  ; 1 or 0 from /AUTOSTART=1 or /AUTOSTART=0; empty: not given
; Characters from the start of the command line to the text after /ARGS (the program's
; arguments, with the blank before them), or -1 when there is no /ARGS.
Var arguments_offset

!macro _ZUNRI_IS_BLANK _character _result
  ${If} ${_character} == " "
  ${OrIf} ${_character} == "$\t"
    StrCpy ${_result} 1
  ${Else}
    StrCpy ${_result} 0
  ${EndIf}
!macroend

Function ReadCommandLine
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $flag_silent 0
  StrCpy $flag_passive 0
  StrCpy $flag_update 0
  StrCpy $flag_run 0
  StrCpy $flag_autostart ""
  StrCpy $arguments_offset -1

  ; The line's first NSIS_MAX_STRLEN - 1 characters: the flags are all there.
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrLen $1 $0
  StrCpy $2 0
  ; Past the setup executable's own path: quoted up to the closing quote, else up to a blank.
  StrCpy $3 $0 1
  ${If} $3 == "$\""
    StrCpy $2 1
    ${Do}
      ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $2
      IntOp $2 $2 + 1
      ${IfThen} $3 == "$\"" ${|} ${ExitDo} ${|}
    ${Loop}
  ${Else}
    ${Do}
      ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $2
      !insertmacro _ZUNRI_IS_BLANK $3 $5
      ${IfThen} $5 == 1 ${|} ${ExitDo} ${|}
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}

  ; The flags: words separated by blanks, up to the word /ARGS.
  ${Do}
    ${Do}
      ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $2
      !insertmacro _ZUNRI_IS_BLANK $3 $5
      ${IfThen} $5 == 0 ${|} ${ExitDo} ${|}
      IntOp $2 $2 + 1
    ${Loop}
    ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
    StrCpy $4 $2
    ${Do}
      ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $2
      !insertmacro _ZUNRI_IS_BLANK $3 $5
      ${IfThen} $5 == 1 ${|} ${ExitDo} ${|}
      IntOp $2 $2 + 1
    ${Loop}
    IntOp $5 $2 - $4
    StrCpy $3 $0 $5 $4
    ; (NSIS compares strings without regard to case.)
    ${If} $3 == "/ARGS"
      StrCpy $arguments_offset $2
      ${ExitDo}
    ${ElseIf} $3 == "/S"
      StrCpy $flag_silent 1
    ${ElseIf} $3 == "/P"
      StrCpy $flag_passive 1
    ${ElseIf} $3 == "/UPDATE"
      StrCpy $flag_update 1
    ${ElseIf} $3 == "/R"
      StrCpy $flag_run 1
    ${ElseIf} $3 == "/AUTOSTART=1"
      StrCpy $flag_autostart 1
    ${ElseIf} $3 == "/AUTOSTART=0"
      StrCpy $flag_autostart 0
    ${EndIf}
  ${Loop}

  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Starts _program (a full path) in the current output folder with the text after /ARGS as its
; arguments, exactly as this installer received it. Fails loudly when the program cannot start;
; the installation itself is complete by then.
!macro ZUNRI_START_WITH_PASSED_ARGUMENTS _program
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  ; $0: the program's arguments in the system's copy of the command line (0: none).
  StrCpy $0 0
  ${If} $arguments_offset >= 0
    System::Call 'kernel32::GetCommandLineW() p .r0'
    IntPtrOp $1 $arguments_offset * 2
    IntPtrOp $0 $0 + $1
  ${EndIf}
  StrCpy $1 0
  ${If} $0 P<> 0
    System::Call 'kernel32::lstrlenW(p r0) i .r1'
  ${EndIf}
  ; The new command line: the program's path in quotes, then the arguments as they stand.
  IntOp $2 $1 + ${NSIS_MAX_STRLEN}
  IntOp $2 $2 + 3
  IntOp $2 $2 * 2
  System::Alloc $2
  Pop $2
  StrCpy $3 '"${_program}"'
  System::Call 'kernel32::lstrcpyW(p r2, w r3)'
  ${If} $0 P<> 0
    System::Call 'kernel32::lstrcatW(p r2, p r0)'
  ${EndIf}
  ; STARTUPINFOW (104 bytes, its size first) and PROCESS_INFORMATION (24 bytes), zeroed.
  System::Alloc 104
  Pop $3
  System::Call '*$3(i 104)'
  System::Alloc 24
  Pop $4
  StrCpy $5 "$OUTDIR"
  System::Call 'kernel32::CreateProcessW(p 0, p r2, p 0, p 0, i 0, i 0, p 0, w r5, p r3, p r4) i .r6'
  ${If} $6 != 0
    System::Call '*$4(p .r0, p .r1)'
    System::Call 'kernel32::CloseHandle(p r0)'
    System::Call 'kernel32::CloseHandle(p r1)'
  ${Else}
    DetailPrint "Could not start ${_program}."
    MessageBox MB_ICONEXCLAMATION "Could not start ${_program}." /SD IDOK
  ${EndIf}
  System::Free $2
  System::Free $3
  System::Free $4
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
!macroend
