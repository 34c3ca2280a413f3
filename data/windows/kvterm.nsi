; The kvterm installer: scripts/windows.sh --package builds it with makensis from the staged
; folder STAGE (what the zip holds), naming it OUTFILE. Per user, so it needs no
; administrator: the program goes to %LOCALAPPDATA%\Programs\kvterm, and the Start-menu
; shortcut starts it in %LOCALAPPDATA%\kvterm, where its settings file and recordings live.
; A 64-bit installer for a 64-bit program; it runs where kvterm does.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "kvterm ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\kvterm"
InstallDirRegKey HKCU "Software\kvterm" "InstallDir"
ShowInstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kvterm"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "kvterm"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKCU "Software\kvterm" "InstallDir" "$INSTDIR"

    ; The working folder of the shortcut: the settings file SU47316.dat is kept there.
    CreateDirectory "$LOCALAPPDATA\kvterm"
    SetOutPath "$LOCALAPPDATA\kvterm"
    CreateDirectory "$SMPROGRAMS\kvterm"
    CreateShortcut "$SMPROGRAMS\kvterm\kvterm.lnk" "$INSTDIR\kvterm.exe" "" "$INSTDIR\kvterm.exe" 0 \
        SW_SHOWNORMAL "" "Data terminal for MAP27 trunked and SUP conventional radios"
    CreateShortcut "$SMPROGRAMS\kvterm\kvterm user guide.lnk" "$INSTDIR\USER-GUIDE.md"
    CreateShortcut "$SMPROGRAMS\kvterm\Uninstall kvterm.lnk" "$INSTDIR\Uninstall.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "kvterm"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "kvterm"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kvterm.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    ; Only the files the installer put there, so a folder chosen by hand keeps the rest.
    !include "${UNINSTALL_LIST}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\kvterm\kvterm.lnk"
    Delete "$SMPROGRAMS\kvterm\kvterm user guide.lnk"
    Delete "$SMPROGRAMS\kvterm\Uninstall kvterm.lnk"
    RMDir "$SMPROGRAMS\kvterm"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\kvterm"
    ; %LOCALAPPDATA%\kvterm holds the user's settings and recordings: it stays.
SectionEnd
