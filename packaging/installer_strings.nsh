; Quillfen's own texts in the installer and uninstaller; NSIS brings the rest.
; Every offered language gets the English texts until a translation replaces
; them here (LangString NAME ${LANG_X} "..." after the macro for that language).

!macro QuillfenStrings LANG
  LangString RemoveSettings ${LANG_${LANG}} "Remove my settings (Quillfen.ini)"
  LangString ImageTypeName ${LANG_${LANG}} "Image"
!macroend

!insertmacro QuillfenStrings ENGLISH
!insertmacro QuillfenStrings JAPANESE
!insertmacro QuillfenStrings KOREAN
!insertmacro QuillfenStrings SIMPCHINESE
!insertmacro QuillfenStrings TRADCHINESE
!insertmacro QuillfenStrings GERMAN
!insertmacro QuillfenStrings FRENCH
!insertmacro QuillfenStrings SPANISH
!insertmacro QuillfenStrings PORTUGUESEBR
!insertmacro QuillfenStrings RUSSIAN
!insertmacro QuillfenStrings ITALIAN
!insertmacro QuillfenStrings TURKISH
!insertmacro QuillfenStrings VIETNAMESE
!insertmacro QuillfenStrings HINDI
!insertmacro QuillfenStrings INDONESIAN
!insertmacro QuillfenStrings ARABIC
!insertmacro QuillfenStrings FARSI
!insertmacro QuillfenStrings POLISH
!insertmacro QuillfenStrings DUTCH
!insertmacro QuillfenStrings THAI
