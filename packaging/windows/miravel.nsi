; The installer for Windows: per user, into %LOCALAPPDATA%\Programs\Miravel, which the user can
; write, so the program's own update replaces it without elevation. "/S" installs and uninstalls
; silently. Built by the "installer" target, which defines VERSION, STAGE (the installed files),
; FILE_LIST (the uninstaller's list of them) and OUTFILE.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Miravel"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Miravel"
Caption "Установка Miravel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Miravel"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Miravel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Установка Miravel"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Miravel"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Miravel"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Miravel.lnk" "$INSTDIR\miravel.exe" "" "$INSTDIR\icon.ico"

  ; "Apps & features"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Miravel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Miravel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icon.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what was installed (and what the program's own update leaves beside itself),
; never the folder's other contents: the user may have installed into a folder of their own.
; The data folder (%LOCALAPPDATA%\MiravelPC) stays.
Section "Uninstall"
  SetShellVarContext current
  !include "${FILE_LIST}"
  Delete "$INSTDIR\miravel.exe.old"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Miravel.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Started with Windows no more: the program is gone.
  DeleteRegValue HKCU "${RUN_KEY}" "MiravelPC"
SectionEnd
