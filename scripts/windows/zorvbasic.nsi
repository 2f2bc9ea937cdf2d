; Installer of the Windows kit: the installed tree (bin\, include\, examples\
; and the README) as cmake --install lays it out, a Start menu entry for the
; windowed program, and an uninstaller. makensis -DVERSION=x.y.z -DSTAGE=folder
; -DOUTFILE=file
;
; Every install folder is a kit of its own, with its own entry in the list of
; installed programs and its own Start menu folder; installing into a folder
; that holds the kit replaces it there. The user's settings (the window's, in
; HKCU\Software\zorvbasic) belong to no folder: the uninstaller asks before it
; removes them, and a silent uninstall keeps them unless given /REMOVESETTINGS.
;
; A silent install takes its folder from /D=, the last argument, however it
; is quoted: /D=C:\Kit dir, "/D=C:\Kit dir" and /D="C:\Kit dir" alike. A
; folder that is not a full path (X:\... or \\server\...) is refused with
; exit status 2.
Unicode true
; 64-bit stub: the programs are 64-bit, and a 64-bit-only wine runs no other.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "zorvbasic ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\zorvbasic"
InstallDirRegKey HKLM "Software\zorvbasic" "InstallDir"
RequestExecutionLevel admin

!define UNINSTALL_ROOT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
; More kits side by side than anyone keeps.
!define MOST_KITS 100

; This folder's key under UNINSTALL_ROOT and its Start menu folder.
Var UninstallKey
Var StartMenuFolder

DirText "Each folder holds a kit of its own, with its own entry in the list of installed programs: installing into a folder that holds the kit replaces it there, and a kit in another folder stays as it is."

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The text of the command line after the first /D= that starts an argument
; (after a blank or an opening quote), without its quotes; "" when there is
; none. The command line as the process got it: $CMDLINE has lost a /D= that
; the installer's own start-up took (or passed over, when it was no full path).
Function FolderArgument
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  System::Call "kernel32::GetCommandLineW() w .r6"
  StrLen $1 $6
  StrCpy $0 1
  StrCpy $3 ""
  ${DoWhile} $0 < $1
    StrCpy $2 $6 3 $0
    ${If} $2 == "/D="
      IntOp $2 $0 - 1
      StrCpy $2 $6 1 $2
      ${If} $2 == " "
      ${OrIf} $2 == '"'
        IntOp $0 $0 + 3
        StrCpy $3 $6 "" $0
        ${ExitDo}
      ${EndIf}
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  ; Quotes cannot be part of a Windows path: every one goes, with the
  ; backslash of an escaped one, and so do blanks at the end.
  StrCpy $0 ""
  StrCpy $1 0
  StrLen $2 $3
  ${DoWhile} $1 < $2
    StrCpy $4 $3 2 $1
    StrCpy $5 $3 1 $1
    ${If} $4 == '\"'
      IntOp $1 $1 + 2
    ${Else}
      ${If} $5 != '"'
        StrCpy $0 "$0$5"
      ${EndIf}
      IntOp $1 $1 + 1
    ${EndIf}
  ${Loop}
  ${DoWhile} $0 != ""
    StrCpy $4 $0 1 -1
    ${If} $4 != " "
      ${ExitDo}
    ${EndIf}
    StrCpy $0 $0 -1
  ${Loop}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Whether $INSTDIR is a full path: a drive and a backslash, or a share.
Function IsFullPath
  Push $0
  StrCpy $0 $INSTDIR 2 1
  ${If} $0 == ":\"
    StrCpy $0 1
  ${Else}
    StrCpy $0 $INSTDIR 2
    ${If} $0 == "\\"
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
  ${EndIf}
  Exch $0
FunctionEnd

Function .onInit
  Call FolderArgument
  Pop $0
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
  ${If} ${Silent}
    Call IsFullPath
    Pop $0
    ${If} $0 == 0
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; The key and Start menu folder of number $0: the first kit has the plain
; names, the others their number.
!macro NAMES_OF_NUMBER un
Function ${un}NamesOfNumber
  ${If} $0 == 1
    StrCpy $UninstallKey "zorvbasic"
    StrCpy $StartMenuFolder "zorvbasic"
  ${Else}
    StrCpy $UninstallKey "zorvbasic-$0"
    StrCpy $StartMenuFolder "zorvbasic $0"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro NAMES_OF_NUMBER ""
!insertmacro NAMES_OF_NUMBER "un."

; Sets UninstallKey and StartMenuFolder to those of the kit in $INSTDIR, or
; to the first free ones when none is there; $0 is 0 when none is there.
!macro FIND_KIT un
Function ${un}FindKit
  Push $1
  Push $2
  StrCpy $1 0
  StrCpy $0 1
  ${DoWhile} $0 <= ${MOST_KITS}
    Call ${un}NamesOfNumber
    ReadRegStr $2 HKLM "${UNINSTALL_ROOT}\$UninstallKey" "InstallLocation"
    ; Names compare without regard to case, as Windows compares paths.
    ${If} $2 == $INSTDIR
      ${ExitDo}
    ${EndIf}
    ReadRegStr $2 HKLM "${UNINSTALL_ROOT}\$UninstallKey" "DisplayName"
    ${If} $2 == ""
    ${AndIf} $1 == 0
      StrCpy $1 $0
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  ${If} $0 > ${MOST_KITS}
    StrCpy $0 $1
    Call ${un}NamesOfNumber
    StrCpy $0 0
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro FIND_KIT ""
!insertmacro FIND_KIT "un."

Section "zorvbasic"
  Call FindKit
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\zorvbasic" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_ROOT}\$UninstallKey" "DisplayName" "zorvbasic ${VERSION} ($INSTDIR)"
  WriteRegStr HKLM "${UNINSTALL_ROOT}\$UninstallKey" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_ROOT}\$UninstallKey" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_ROOT}\$UninstallKey" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_ROOT}\$UninstallKey" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_ROOT}\$UninstallKey" "StartMenuFolder" "$StartMenuFolder"
  WriteRegDWORD HKLM "${UNINSTALL_ROOT}\$UninstallKey" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_ROOT}\$UninstallKey" "NoRepair" 1
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\$StartMenuFolder"
  CreateShortcut "$SMPROGRAMS\$StartMenuFolder\zorvbasicw.lnk" "$INSTDIR\bin\zorvbasicw.exe"
SectionEnd

Section "Uninstall"
  Call un.FindKit
  RMDir /r "$INSTDIR\bin"
  RMDir /r "$INSTDIR\include"
  RMDir /r "$INSTDIR\examples"
  RMDir /r "$INSTDIR\editors"
  RMDir /r "$INSTDIR\share"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} $0 != 0
    ReadRegStr $StartMenuFolder HKLM "${UNINSTALL_ROOT}\$UninstallKey" "StartMenuFolder"
    SetShellVarContext all
    ${If} $StartMenuFolder != ""
      Delete "$SMPROGRAMS\$StartMenuFolder\zorvbasicw.lnk"
      RMDir "$SMPROGRAMS\$StartMenuFolder"
    ${EndIf}
    DeleteRegKey HKLM "${UNINSTALL_ROOT}\$UninstallKey"
  ${EndIf}
  ; The folder the next install offers stays while a kit is there.
  ReadRegStr $1 HKLM "Software\zorvbasic" "InstallDir"
  ${If} $1 == $INSTDIR
    DeleteRegKey HKLM "Software\zorvbasic"
  ${EndIf}
  ${un.GetParameters} $1
  ClearErrors
  ${un.GetOptions} $1 "/REMOVESETTINGS" $2
  ${If} ${Errors}
    MessageBox MB_YESNO|MB_ICONQUESTION "Remove your zorvbasic settings as well (the chosen port and board, the window's place)? Every installed kit shares them." /SD IDNO IDNO keep_settings
  ${EndIf}
  DeleteRegKey HKCU "Software\zorvbasic"
  keep_settings:
SectionEnd

; Run from its folder, the uninstaller works from a copy of itself in
; $TEMP\~nsu*.tmp, which cannot remove itself while it runs. A batch file
; beside that folder removes it once the copy has ended (it tries again each
; second, for two minutes at most), then itself. Its paths are short names,
; which cmd reads in any code page.
Function un.RemoveOwnCopy
  ${un.GetFileName} $EXEDIR $0
  StrCpy $0 $0 4
  ${If} $0 != "~nsu"
    Return
  ${EndIf}
  GetFullPathName /SHORT $1 $EXEDIR
  ${If} $1 == ""
    Return
  ${EndIf}
  StrCpy $2 "$1.cmd"
  FileOpen $0 $2 w
  FileWrite $0 '@echo off$\r$\n'
  FileWrite $0 'cd /d "$1\.."$\r$\n'
  FileWrite $0 'for /l %%i in (1,1,120) do ($\r$\n'
  FileWrite $0 '  rmdir /s /q "$1" 2>nul$\r$\n'
  FileWrite $0 '  if not exist "$1" goto gone$\r$\n'
  FileWrite $0 '  ping -n 2 127.0.0.1 >nul$\r$\n'
  FileWrite $0 ')$\r$\n'
  FileWrite $0 ':gone$\r$\n'
  FileWrite $0 'del "$2"$\r$\n'
  FileClose $0
  ; Not the folder to remove as the batch file's working folder.
  SetOutPath $TEMP
  ExecShell "open" "$SYSDIR\cmd.exe" '/c "$2"' SW_HIDE
FunctionEnd

Function un.onUninstSuccess
  Call un.RemoveOwnCopy
FunctionEnd

Function un.onUninstFailed
  Call un.RemoveOwnCopy
FunctionEnd

Function un.onUserAbort
  Call un.RemoveOwnCopy
FunctionEnd
