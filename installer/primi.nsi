; The Windows installer: primi.exe for the current user or for every user of the
; machine, a Start-menu shortcut, an entry in Apps & features and an uninstaller.
; Silent with /S; /CurrentUser or /AllUsers choose the mode, /D=FOLDER (last) the folder,
; /AllowDowngrade lets an older version replace a newer one.
; The build (the CMake target "installer") defines VERSION, VERSION4 (four numbers),
; PROGRAM, ICON, LICENSE and OUTFILE.
Unicode true
SetCompressor /SOLID lzma
; The same bytes from every build: no file times are stored.
SetDateSave off
; A file that cannot be written fails the install; NSIS would otherwise skip it.
AllowSkipFiles off

; Exit codes besides NSIS's own (0 installed, 1 cancelled, 2 aborted).
!define EXIT_UNWRITABLE 3
!define EXIT_RUNNING 4
!define EXIT_ARGUMENTS 5
!define EXIT_DOWNGRADE 6

!define NAME "Trova numeri primi"
!define PUBLISHER "The Trova numeri primi developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TrovaNumeriPrimi"

Name "${NAME}"
OutFile "${OUTFILE}"
BrandingText "${NAME} ${VERSION}"
ManifestDPIAware true

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${NAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_FUNCTION KeepChosenFolder
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WordFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Italian"

LangString ArgumentRefused ${LANG_ENGLISH} "Unknown or contradictory argument:"
LangString ArgumentRefused ${LANG_ITALIAN} "Argomento sconosciuto o contraddittorio:"
LangString ArgumentUsage ${LANG_ENGLISH} "Arguments: /S /CurrentUser /AllUsers /AllowDowngrade /D=FOLDER (a full path)"
LangString ArgumentUsage ${LANG_ITALIAN} "Argomenti: /S /CurrentUser /AllUsers /AllowDowngrade /D=CARTELLA (un percorso completo)"
LangString ProgramRunning ${LANG_ENGLISH} "${NAME} is running from $INSTDIR. Close it, then choose Retry."
LangString ProgramRunning ${LANG_ITALIAN} "${NAME} è in esecuzione da $INSTDIR. Chiudilo, poi scegli Riprova."
LangString NewerInstalled ${LANG_ENGLISH} "${NAME} $0 is installed, newer than this ${VERSION}. Replace it with ${VERSION}?"
LangString NewerInstalled ${LANG_ITALIAN} "È installato ${NAME} $0, più recente di questo ${VERSION}. Sostituirlo con ${VERSION}?"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductName "${NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileDescription "${NAME} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} LegalCopyright "Copyright (c) 2026 ${PUBLISHER}, MIT License"
VIAddVersionKey /LANG=${LANG_ENGLISH} OriginalFilename "primi-setup.exe"

; MultiUser sets each mode's own folder; a folder given with /D= stays chosen.
Var ChosenFolder
Function KeepChosenFolder
    StrCmp $ChosenFolder "" +2
    StrCpy $INSTDIR $ChosenFolder
FunctionEnd

Var AllowDowngrade
Var ExitCode

; Stops before anything is written, with a message unless silent.
!macro Refuse TEXT CODE
    MessageBox MB_ICONSTOP "${TEXT}" /SD IDOK
    SetErrorLevel ${CODE}
    Quit
!macroend

; NSIS takes an unquoted /D= as the rest of the command line and cuts it off
; $CMDLINE, but drops a folder it finds invalid without a word (relative, on a
; missing drive, a device's name) and installs into the default: the folder is read
; here from the command line as given. The rest is split as Windows splits a
; command line, so that a quoted "/D=C:\A B", as PowerShell, .NET and Python
; write it, is the same folder. Any other argument, or a folder twice, is
; refused rather than ignored.
Function CheckArguments
    StrCpy $ChosenFolder ""
    System::Call 'kernel32::GetCommandLineW() w .R0'
    StrLen $R1 $CMDLINE
    StrCpy $R2 $R0 "" $R1
    ${If} $R2 != ""
        StrCpy $ChosenFolder $R2 "" 4 ; after " /D="
    ${EndIf}
    StrCpy $R0 $CMDLINE
    System::Call 'shell32::CommandLineToArgvW(w R0, *i .R1) p .R2'
    ${If} $R2 == 0
        !insertmacro Refuse "$(ArgumentRefused)$\n$CMDLINE$\n$\n$(ArgumentUsage)" ${EXIT_ARGUMENTS}
    ${EndIf}
    StrCpy $R3 1
    ${While} $R3 < $R1
        IntOp $R4 $R3 * ${NSIS_PTR_SIZE}
        IntOp $R4 $R2 + $R4
        System::Call '*$R4(p .R5)'
        System::Call 'kernel32::lstrcpynW(w .R6, p R5, i ${NSIS_MAX_STRLEN})'
        StrCpy $R7 $R6 3
        ${If} $R6 S== "/S"
        ${OrIf} $R6 S== "/NCRC"
        ${OrIf} $R6 == "/CurrentUser"
        ${OrIf} $R6 == "/AllUsers"
        ${ElseIf} $R6 == "/AllowDowngrade"
            StrCpy $AllowDowngrade 1
        ${ElseIf} $R7 S== "/D="
        ${AndIf} $ChosenFolder == ""
            StrCpy $ChosenFolder $R6 "" 3
        ${Else}
            System::Call 'kernel32::LocalFree(p R2)'
            !insertmacro Refuse "$(ArgumentRefused) $R6$\n$\n$(ArgumentUsage)" ${EXIT_ARGUMENTS}
        ${EndIf}
        IntOp $R3 $R3 + 1
    ${EndWhile}
    System::Call 'kernel32::LocalFree(p R2)'
    ; A full path: a drive's or a share's, never one relative to where the installer runs.
    StrCpy $R7 $ChosenFolder 2 1
    StrCpy $R8 $ChosenFolder 2
    ; A folder with " /" in it is /D= followed by further switches, not last.
    ${WordReplace} "$ChosenFolder" " /" "" "+" $R9
    ${If} $ChosenFolder != ""
    ${AndIf} $R7 != ":\"
    ${AndIf} $R8 != "\\"
    ${OrIf} $R9 != $ChosenFolder
        !insertmacro Refuse "$(ArgumentRefused) /D=$ChosenFolder$\n$\n$(ArgumentUsage)" ${EXIT_ARGUMENTS}
    ${EndIf}
FunctionEnd

Function .onInit
    Call CheckArguments
    StrCpy $INSTDIR $ChosenFolder
    !insertmacro MULTIUSER_INIT
FunctionEnd

; The installed program cannot be replaced or removed while it runs: Windows
; keeps a running program's file from being written, which is what this asks.
; Asking the file, not looking for the window, also finds a copy that shows no
; window yet, and leaves alone a copy run from another folder, which is in no
; one's way. The installer and the uninstaller each have their own.
!macro CheckNotRunning UN
Function ${UN}CheckNotRunning
    ${DoWhile} ${FileExists} "$INSTDIR\primi.exe"
        System::Call 'kernel32::CreateFileW(w "$INSTDIR\primi.exe", i 0x40000000, i 7, p 0, i 3, i 0, p 0) p .R0 ?e'
        Pop $R1
        ${If} $R0 != -1
            System::Call 'kernel32::CloseHandle(p R0)'
            ${Break}
        ${ElseIf} $R1 != 32 ; ERROR_SHARING_VIOLATION
            ${Break}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" /SD IDCANCEL IDRETRY retry
        StrCpy $ExitCode ${EXIT_RUNNING}
        Abort
    retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro CheckNotRunning ""
!insertmacro CheckNotRunning "un."

; An older installer over a newer install of the same mode asks first; silently
; it needs /AllowDowngrade.
Function CheckNotDowngrade
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $0 == ""
    ${OrIf} $AllowDowngrade == 1
        Return
    ${EndIf}
    ${VersionCompare} $0 "${VERSION}" $1
    ${If} $1 == 1
        MessageBox MB_YESNO|MB_ICONQUESTION "$(NewerInstalled)" /SD IDNO IDYES replace
        StrCpy $ExitCode ${EXIT_DOWNGRADE}
        Abort
    ${EndIf}
    replace:
FunctionEnd

; Each file is written beside its place as NAME.new and only then moved there,
; the earlier one kept as NAME.old until the install is complete: a failure
; anywhere leaves the folder, the Start menu and the entry as they were.
!macro Commit FILE
    Delete "${FILE}.old"
    ${If} ${FileExists} "${FILE}"
        Rename "${FILE}" "${FILE}.old"
    ${EndIf}
    Rename "${FILE}.new" "${FILE}"
    ${If} ${Errors}
        Abort
    ${EndIf}
    IntOp $Committed $Committed + 1
!macroend

; The file numbered INDEX in the order of committing.
!macro Restore FILE INDEX
    Delete "${FILE}.new"
    ${If} $Committed >= ${INDEX}
        Delete "${FILE}"
    ${EndIf}
    ${If} ${FileExists} "${FILE}.old"
    ${AndIfNot} ${FileExists} "${FILE}"
        Rename "${FILE}.old" "${FILE}"
    ${EndIf}
!macroend

!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"
Var HadEntry
Var MadeFolder
Var Committed

Section
    Call CheckNotRunning
    Call CheckNotDowngrade
    ClearErrors
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${IfNot} ${Errors}
        StrCpy $HadEntry 1
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $MadeFolder 1
    ${EndIf}

    ClearErrors
    SetOutPath "$INSTDIR"
    File "/oname=primi.exe.new" "${PROGRAM}"
    WriteUninstaller "$INSTDIR\uninstall.exe.new"
    CreateShortcut "${SHORTCUT}.new" "$INSTDIR\primi.exe"
    ${If} ${Errors}
        Abort
    ${EndIf}
    StrCpy $Committed 0
    !insertmacro Commit "$INSTDIR\primi.exe"
    !insertmacro Commit "$INSTDIR\uninstall.exe"
    !insertmacro Commit "${SHORTCUT}"

    ; The uninstaller is told its mode: both modes can be installed at once.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\primi.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    ${GetSize} "$INSTDIR" "/S=0K /M=*.exe" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${If} ${Errors}
        ${IfNot} $HadEntry == 1
            DeleteRegKey SHCTX "${UNINSTALL_KEY}"
        ${EndIf}
        Abort
    ${EndIf}
    Delete /REBOOTOK "$INSTDIR\primi.exe.old"
    Delete /REBOOTOK "$INSTDIR\uninstall.exe.old"
    Delete "${SHORTCUT}.old"
SectionEnd

; A failed install, whether the script stopped it or NSIS did (a file it could
; not write, a full disk), takes back what it wrote.
Function .onInstFailed
    !insertmacro Restore "$INSTDIR\primi.exe" 1
    !insertmacro Restore "$INSTDIR\uninstall.exe" 2
    !insertmacro Restore "${SHORTCUT}" 3
    ${If} $MadeFolder == 1
        ; Not the working folder any more, which could not be removed.
        SetOutPath "$TEMP"
        RMDir "$INSTDIR"
    ${EndIf}
    ${If} $ExitCode == ""
        StrCpy $ExitCode ${EXIT_UNWRITABLE}
    ${EndIf}
    SetErrorLevel $ExitCode
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

Function un.onUninstFailed
    SetErrorLevel $ExitCode
FunctionEnd

; Only what the installer put there: a folder the user chose keeps anything else in it.
; A running program is closed first, or nothing is removed.
Section "Uninstall"
    Call un.CheckNotRunning
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$INSTDIR\primi.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
