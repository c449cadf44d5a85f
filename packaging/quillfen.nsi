; Quillfen's per-user installer (NSIS 3, Modern UI 2), built by scripts/package.
; It needs no administrator rights: the program goes to the user's
; %LOCALAPPDATA%\Programs\Quillfen, which stays writable, so Quillfen.ini beside
; Quillfen.exe keeps working; everything else it writes lives under HKCU.
;
; scripts/package passes:
;   QUILLFEN_GENERATED  the build's generated folder (quillfen_product.nsh: version, publisher)
;   QUILLFEN_SOURCE     the source tree (icon, strings)
;   QUILLFEN_STAGE      the staged files: what the zip holds
;   QUILLFEN_FILES      the generated list of File lines for the staged files
;   QUILLFEN_UNFILES    the matching Delete / RMDir lines for the uninstaller
;   QUILLFEN_OUTFILE    the setup program to write
;
; Command line: the installer takes /S (silent) and /D=FOLDER (last).
; The uninstaller takes /S (silent: keeps Quillfen.ini) and /REMOVESETTINGS
; (removes Quillfen.ini too, also when silent).

; Quillfen is a 64-bit program only, so its installer is one too: it runs where
; the program runs (and under a Wine without 32-bit support).
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "${QUILLFEN_GENERATED}/quillfen_product.nsh"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillfen"
; "Open with" only: an application entry and a ProgID that the image types list
; among their handlers. No extension's default is changed.
!define APP_KEY "Software\Classes\Applications\Quillfen.exe"
!define PROGID "Quillfen.Image"
!define PROGID_KEY "Software\Classes\${PROGID}"

Name "Quillfen ${QUILLFEN_VERSION}"
OutFile "${QUILLFEN_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillfen"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "Quillfen ${QUILLFEN_VERSION}"

;--------------------------------
; Interface

!define MUI_ICON "${QUILLFEN_SOURCE}/resources/quillfen.ico"
!define MUI_UNICON "${QUILLFEN_SOURCE}/resources/quillfen.ico"
!define MUI_ABORTWARNING
; The language chosen at install is kept in the uninstall key, so the
; uninstaller speaks it too and removing that key removes it.
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${UNINST_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Quillfen.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The interface languages of Quillfen that NSIS has installer texts for, English
; first (the default). Urdu and Bengali have none in NSIS 3.08.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "Korean"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "PortugueseBR"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "Italian"
!insertmacro MUI_LANGUAGE "Turkish"
!insertmacro MUI_LANGUAGE "Vietnamese"
!insertmacro MUI_LANGUAGE "Hindi"
!insertmacro MUI_LANGUAGE "Indonesian"
!insertmacro MUI_LANGUAGE "Arabic"
!insertmacro MUI_LANGUAGE "Farsi"
!insertmacro MUI_LANGUAGE "Polish"
!insertmacro MUI_LANGUAGE "Dutch"
!insertmacro MUI_LANGUAGE "Thai"
!insertmacro MUI_RESERVEFILE_LANGDLL

!include "${QUILLFEN_SOURCE}/packaging/installer_strings.nsh"

; The same product identity as the programs' version resources.
VIProductVersion "${QUILLFEN_VERSION_NUMBERS}"
VIFileVersion "${QUILLFEN_VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${QUILLFEN_PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Quillfen setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${QUILLFEN_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) ${QUILLFEN_PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Quillfen"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${QUILLFEN_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "Quillfen-${QUILLFEN_VERSION}-setup.exe"

;--------------------------------
; Installer

!macro OfferOpenWith EXT
  WriteRegStr HKCU "${APP_KEY}\SupportedTypes" "${EXT}" ""
  WriteRegStr HKCU "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}" ""
!macroend

Section "Quillfen" SecProgram
  SectionIn RO
  !include "${QUILLFEN_FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Quillfen.lnk" "$INSTDIR\Quillfen.exe" "" "$INSTDIR\Quillfen.exe" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "Quillfen"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${QUILLFEN_VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${QUILLFEN_PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "URLInfoAbout" "${QUILLFEN_HOMEPAGE}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\Quillfen.exe,0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0

  WriteRegStr HKCU "${APP_KEY}" "FriendlyAppName" "Quillfen"
  WriteRegStr HKCU "${APP_KEY}\DefaultIcon" "" "$INSTDIR\Quillfen.exe,0"
  WriteRegStr HKCU "${APP_KEY}\shell\open\command" "" '"$INSTDIR\Quillfen.exe" "%1"'
  WriteRegStr HKCU "${PROGID_KEY}" "" "$(ImageTypeName)"
  WriteRegStr HKCU "${PROGID_KEY}\DefaultIcon" "" "$INSTDIR\Quillfen.exe,0"
  WriteRegStr HKCU "${PROGID_KEY}\shell\open\command" "" '"$INSTDIR\Quillfen.exe" "%1"'
  !insertmacro OfferOpenWith ".png"
  !insertmacro OfferOpenWith ".jpg"
  !insertmacro OfferOpenWith ".jpeg"
  !insertmacro OfferOpenWith ".bmp"
  !insertmacro OfferOpenWith ".tga"
  !insertmacro OfferOpenWith ".psd"
  ; Explorer rereads the handlers.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Function .onInit
  SetShellVarContext current
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

;--------------------------------
; Uninstaller: removes exactly what the installer wrote. Files are deleted by
; name, never by wildcard or recursively, so nothing the user put in the
; folder goes with them.

!macro WithdrawOpenWith EXT
  DeleteRegValue HKCU "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
  ; Only keys left with no values and no subkeys, which the installer made.
  DeleteRegKey /ifempty HKCU "Software\Classes\${EXT}\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\${EXT}"
!macroend

Section "-un.Program"
  Delete "$SMPROGRAMS\Quillfen.lnk"

  !insertmacro WithdrawOpenWith ".png"
  !insertmacro WithdrawOpenWith ".jpg"
  !insertmacro WithdrawOpenWith ".jpeg"
  !insertmacro WithdrawOpenWith ".bmp"
  !insertmacro WithdrawOpenWith ".tga"
  !insertmacro WithdrawOpenWith ".psd"
  DeleteRegKey HKCU "${APP_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Classes\Applications"
  DeleteRegKey HKCU "${PROGID_KEY}"
  DeleteRegKey HKCU "${UNINST_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  !include "${QUILLFEN_UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
SectionEnd

Section /o "un.$(RemoveSettings)" SecRemoveSettings
  Delete "$INSTDIR\Quillfen.ini"
SectionEnd

Section "-un.Folder"
  ; Stays when it still holds the kept settings or files of the user's.
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro MUI_UNGETLANGUAGE
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVESETTINGS" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRemoveSettings}
  ${EndIf}
FunctionEnd
