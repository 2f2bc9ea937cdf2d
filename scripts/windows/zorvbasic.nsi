; Installer of the Windows kit: the installed tree (bin\, include\, examples\
; and the README) as
; cmake --install lays it out, a Start menu entry for the windowed program,
; and an uninstaller. makensis -DVERSION=x.y.z -DSTAGE=folder -DOUTFILE=file
Unicode true
; 64-bit stub: the programs are 64-bit, and a 64-bit-only wine runs no other.
Target amd64-unicode
SetCompressor /SOLID lzma

Name "zorvbasic ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\zorvbasic"
InstallDirRegKey HKLM "Software\zorvbasic" "InstallDir"
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zorvbasic"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "zorvbasic"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\zorvbasic" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "zorvbasic ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\zorvbasic"
  CreateShortcut "$SMPROGRAMS\zorvbasic\zorvbasicw.lnk" "$INSTDIR\bin\zorvbasicw.exe"
SectionEnd

Section "Uninstall"
  RMDir /r "$INSTDIR\bin"
  RMDir /r "$INSTDIR\include"
  RMDir /r "$INSTDIR\examples"
  RMDir /r "$INSTDIR\editors"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  RMDir /r "$SMPROGRAMS\zorvbasic"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\zorvbasic"
SectionEnd
