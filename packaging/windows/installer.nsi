; The Windows installer of Corvane Reverb: the VST3 bundle into the common VST3 folder, the
; command-line tools into Program Files, an uninstaller in Add/Remove Programs.
; Built by the corvane_installer target of the Windows build (cmake/CorvanePackaging.cmake),
; which passes VERSION, STAGE (a staged installation) and OUTFILE.
; Silent: "setup.exe /S" installs, "Uninstall.exe /S" uninstalls.
; The uninstaller removes only what the installer put there: presets, settings and the
; update-check cache in the user's application-data folder stay.

Unicode true
Target amd64-unicode

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define PRODUCT "Corvane Reverb"
!define COMPANY "Corvane DSP"
!define BUNDLE "Corvane Reverb.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true
BrandingText "${COMPANY}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "Install"
    ; The bundle goes where every Windows host looks: %CommonProgramFiles%\VST3.
    RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${STAGE}\VST3\${BUNDLE}"

    SetOutPath "$INSTDIR"
    File "${STAGE}\corvane-render.exe"
    File "${STAGE}\corvane-decay.exe"
    File "${STAGE}\LICENSE.txt"
    File "${STAGE}\Copyright.txt"
    File "${STAGE}\Third-party notices.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${GetSize} "$COMMONFILES64\VST3\${BUNDLE}" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"
    Delete "$INSTDIR\corvane-render.exe"
    Delete "$INSTDIR\corvane-decay.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Copyright.txt"
    Delete "$INSTDIR\Third-party notices.txt"
    Delete "$INSTDIR\Uninstall.exe"
    ; Folders only when empty: nothing the user put there is removed.
    RMDir "$INSTDIR"
    ${GetParent} "$INSTDIR" $0
    RMDir "$0"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
