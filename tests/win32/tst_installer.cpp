// Installs primi.exe with primi-setup.exe silently, as a script or an administrator
// does: for the current user in that mode's default folder and for the machine in
// a folder given with /D=, both at once; then through its pages, as a person does,
// and again over that install, as an update is.
// Installs that cannot be done must say so in their exit code and leave the
// folders, the Start menu and Apps & features as they were: a folder that cannot
// be written, a running program, arguments it does not understand, an older
// version over a newer one.
// Each install must hold the portable program unchanged, a Start-menu shortcut
// that starts it and an Apps & features entry with its values; each entry's quiet
// uninstall command must leave nothing of its install behind and keep the other
// install whole.
// usage: tst_installer PRIMI-SETUP.EXE PRIMI.EXE VERSION OLDER-SETUP.EXE
//                      [READ-ONLY-ROOT FULL-ROOT] [DOCTEST OPTIONS]
// The two roots (such as R:\ and F:\), where a test can make them (a read-only
// file system and a nearly full one), run the case "folders that cannot be written".
#include "cases.h"
#include "known_primes.h"
#include "outside.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <system_error>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const wchar_t *const uninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TrovaNumeriPrimi";
const std::wstring shortcutName = L"\\Trova numeri primi.lnk";

std::wstring knownFolder(const KNOWNFOLDERID &id)
{
    wchar_t *path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

std::wstring lower(std::wstring text)
{
    for (wchar_t &c : text)
        c = wchar_t(towlower(c));
    return text;
}

std::vector<char> bytesOf(const std::wstring &path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Where programs go for the current user only, as the installer finds it.
std::wstring userProgramFiles()
{
    const std::wstring folder = knownFolder(FOLDERID_UserProgramFiles);
    return folder.empty() ? knownFolder(FOLDERID_LocalAppData) + L"\\Programs" : folder;
}

// Everything in the temporary folder.
std::set<std::wstring> temporaryFiles()
{
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    std::set<std::wstring> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        files.insert(lower(entry->path().wstring()));
    return files;
}

// The files and folders that Windows is to delete when it next starts.
std::set<std::wstring> pendingDeletions()
{
    constexpr DWORD capacity = 65536;
    std::vector<wchar_t> operations(capacity);
    DWORD size = capacity * DWORD(sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                     L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, operations.data(), &size)
        != ERROR_SUCCESS)
        return {};
    // Pairs of a path and its new name; an empty new name deletes.
    std::set<std::wstring> deletions;
    for (const wchar_t *path = operations.data(); *path;) {
        const wchar_t *newName = path + wcslen(path) + 1;
        if (!*newName)
            deletions.insert(lower(std::wstring(path).substr(wcsncmp(path, L"\\??\\", 4) ? 0 : 4)));
        path = newName + wcslen(newName) + 1;
    }
    return deletions;
}

bool exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Runs a command line and waits until it and every process it started have
// ended, as an uninstaller hands over to a copy of itself in the temporary
// folder; returns the first process's exit code.
DWORD runToTheEnd(std::wstring commandLine)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{job, port};
    SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association, sizeof association);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD code = 99;
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                       &startup, &process)) {
        AssignProcessToJobObject(job, process.hProcess);
        ResumeThread(process.hThread);
        DWORD message = 0;
        ULONG_PTR key;
        LPOVERLAPPED overlapped;
        while (GetQueuedCompletionStatus(port, &message, &key, &overlapped, 60000)
               && message != JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
        }
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
            GetExitCodeProcess(process.hProcess, &code);
        else
            TerminateJobObject(job, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(port);
    CloseHandle(job);
    return code;
}

std::wstring readString(HKEY root, const wchar_t *name)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(root, uninstallKey, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"(none)";
    return value;
}

DWORD readNumber(HKEY root, const wchar_t *name)
{
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof value;
    RegGetValueW(root, uninstallKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

bool hasEntry(HKEY root)
{
    HKEY key;
    if (RegOpenKeyExW(root, uninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool checkText(const std::wstring &actual, const std::wstring &expected, const char *what)
{
    const bool same = actual == expected;
    if (!same)
        std::printf("%s is \"%ls\", expected \"%ls\"\n", what, actual.c_str(), expected.c_str());
    CHECK_MESSAGE(same, what);
    return same;
}

struct Shortcut {
    std::wstring target, workingFolder;
};

Shortcut readShortcut(const std::wstring &path)
{
    Shortcut shortcut;
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))))
        return shortcut;
    IPersistFile *file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        wchar_t text[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
            if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)))
                shortcut.target = text;
            if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
                shortcut.workingFolder = text;
        }
        file->Release();
    }
    link->Release();
    return shortcut;
}

// One way of installing: the installer's switches, and where the install goes.
struct Install {
    const char *name;
    std::wstring switches;
    HKEY root; // of its Apps & features entry
    std::wstring startMenu;
    std::wstring folder;
    bool folderChosen; // with /D=, else the mode's default
};

void testInstalled(const Install &install, const std::wstring &primi, const std::wstring &version)
{
    std::printf("%s: installed in %ls\n", install.name, install.folder.c_str());
    const std::wstring program = install.folder + L"\\primi.exe";
    const std::wstring uninstaller = L"\"" + install.folder + L"\\uninstall.exe\" " + install.switches;
    CHECK(bytesOf(program) == bytesOf(primi));
    CHECK(exists(install.folder + L"\\uninstall.exe"));

    const Shortcut shortcut = readShortcut(install.startMenu + shortcutName);
    checkText(lower(shortcut.target), lower(program), "the shortcut's target");
    checkText(lower(shortcut.workingFolder), lower(install.folder), "the shortcut's working folder");

    const HKEY root = install.root;
    checkText(readString(root, L"DisplayName"), L"Trova numeri primi", "DisplayName");
    checkText(readString(root, L"DisplayVersion"), version, "DisplayVersion");
    checkText(readString(root, L"Publisher"), L"The Trova numeri primi developers", "Publisher");
    checkText(readString(root, L"DisplayIcon"), program + L",0", "DisplayIcon");
    checkText(readString(root, L"InstallLocation"), install.folder, "InstallLocation");
    checkText(readString(root, L"UninstallString"), uninstaller, "UninstallString");
    checkText(readString(root, L"QuietUninstallString"), uninstaller + L" /S", "QuietUninstallString");
    // In KiB: the program and the uninstaller.
    const DWORD size = readNumber(root, L"EstimatedSize");
    const DWORD expectedSize = DWORD((bytesOf(program).size() + bytesOf(install.folder + L"\\uninstall.exe").size()) / 1024);
    CHECK(size >= expectedSize);
    CHECK(size <= expectedSize + 1);
    CHECK_EQ(readNumber(root, L"NoModify"), DWORD(1));
    CHECK_EQ(readNumber(root, L"NoRepair"), DWORD(1));
}

// What Explorer's Details tab shows of the installer.
void testVersionInformation(const std::wstring &setup, const std::wstring &version)
{
    std::vector<char> information(GetFileVersionInfoSizeW(setup.c_str(), nullptr));
    if (!CHECK((!information.empty() && GetFileVersionInfoW(setup.c_str(), 0, DWORD(information.size()), information.data()))))
        return;
    // The strings of its first language and code page.
    WORD *translation = nullptr;
    UINT length = 0;
    if (!CHECK((VerQueryValueW(information.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&translation), &length) && length >= 4)))
        return;
    wchar_t table[32];
    std::swprintf(table, 32, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    const auto text = [&](const wchar_t *name) {
        wchar_t *value = nullptr;
        const std::wstring key = table + std::wstring(name);
        return VerQueryValueW(information.data(), key.c_str(), reinterpret_cast<void **>(&value), &length)
                   ? std::wstring(value)
                   : L"(none)";
    };
    checkText(text(L"ProductName"), L"Trova numeri primi", "ProductName");
    checkText(text(L"ProductVersion"), version, "ProductVersion");
    checkText(text(L"OriginalFilename"), L"primi-setup.exe", "OriginalFilename");
}

// The installed program, started as its shortcut starts it, shows its window and works.
void testStartedFromShortcut(const Install &install)
{
    const Shortcut shortcut = readShortcut(install.startMenu + shortcutName);
    Program program(L"\"" + shortcut.target + L"\"");
    if (!CHECK(program.running()))
        return;
    CHECK(IsWindowVisible(program.window));
    checkText(program.modulePath(L"\\primi.exe"), lower(install.folder + L"\\primi.exe"), "the running program");
    program.press();
    CHECK(waitFor([&] { return program.lineCount() == int(knownPrimes.size()); }));
    CHECK_EQ(program.close(), DWORD(0));
}

// The installer's pages, told apart by their controls whatever the language.
enum class Page : std::uint8_t { Welcome, Licence, Mode, Folder, Progress, Finish, None };

HWND childOfClass(HWND parent, const wchar_t *name)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (className(child).starts_with(name) && IsWindowVisible(child))
            return child;
    return nullptr;
}

HWND radioButton(HWND page, int which)
{
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON && which-- == 0)
            return child;
    return nullptr;
}

class Wizard {
public:
    explicit Wizard(DWORD thread) : thread(thread) {}

    HWND window() const
    {
        for (HWND window = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); window;
             window = FindWindowExW(nullptr, window, L"#32770", nullptr))
            if (GetWindowThreadProcessId(window, nullptr) == thread && IsWindowVisible(window))
                return window;
        return nullptr;
    }

    HWND page() const { return childOfClass(window(), L"#32770"); }

    // The page once it is ready: the installer builds a page beside the last
    // one and destroys the last one when the new one is ready.
    Page shown() const
    {
        int pages = 0;
        for (HWND child = GetWindow(window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            pages += className(child) == L"#32770";
        const HWND inner = page();
        if (!inner || pages != 1)
            return Page::None;
        if (childOfClass(inner, L"RichEdit"))
            return Page::Licence;
        if (radioButton(inner, 0))
            return Page::Mode;
        if (childOfClass(inner, L"Edit"))
            return Page::Folder;
        if (childOfClass(inner, L"msctls_progress32"))
            return Page::Progress;
        // The finish page can no longer be cancelled.
        return IsWindowEnabled(GetDlgItem(window(), IDCANCEL)) ? Page::Welcome : Page::Finish;
    }

    // Presses Next (or I Agree, Install, Finish) as a click does, once it can be pressed.
    void next() const
    {
        const HWND button = GetDlgItem(window(), IDOK);
        CHECK(waitFor([&] { return IsWindowEnabled(button); }));
        PostMessageW(button, BM_CLICK, 0, 0);
    }

    // Presses Cancel, as a click does, once it can be pressed.
    void cancel() const
    {
        const HWND button = GetDlgItem(window(), IDCANCEL);
        CHECK(waitFor([&] { return IsWindowEnabled(button); }));
        PostMessageW(button, BM_CLICK, 0, 0);
    }

private:
    DWORD thread;
};

// A control's text, asked of its own process.
std::wstring textOf(HWND control)
{
    std::wstring text(std::size_t(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(std::size_t(SendMessageW(control, WM_GETTEXT, text.size(), LPARAM(text.data()))));
    return text;
}

// Installs for the current user through the pages, as a person does: past the
// welcome, agreeing to the licence, choosing the mode and typing a folder.
// An install that WHILEINSTALLING stops ends on its progress page, which is closed
// with Cancel; it then ends with EXPECTED.
void testInstallThroughPages(const std::wstring &setup, const Install &install,
                             const std::function<void(DWORD processId)> &whileInstalling = {}, DWORD expected = 0)
{
    std::printf("%s\n", install.name);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + setup + L"\"";
    if (!CHECK(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process)))
        return;
    const Wizard wizard(process.dwThreadId);
    const auto reach = [&](Page page) {
        if (!CHECK(waitFor([&] { return wizard.shown() == page; }, 60000)))
            std::printf("  page %d expected, page %d shown\n", int(page), int(wizard.shown()));
    };
    reach(Page::Welcome);
    wizard.next();
    reach(Page::Licence);
    CHECK(textOf(childOfClass(wizard.page(), L"RichEdit")).starts_with(L"MIT License"));
    wizard.next();
    reach(Page::Mode);
    const HWND currentUser = radioButton(wizard.page(), 1);
    PostMessageW(currentUser, BM_CLICK, 0, 0);
    CHECK(waitFor([&] { return SendMessageW(currentUser, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    wizard.next();
    reach(Page::Folder);
    const HWND folder = childOfClass(wizard.page(), L"Edit");
    checkText(textOf(folder), userProgramFiles() + L"\\Trova numeri primi", "the folder offered");
    SendMessageW(folder, WM_SETTEXT, 0, LPARAM(install.folder.c_str()));
    wizard.next();
    if (whileInstalling)
        whileInstalling(process.dwProcessId);
    if (expected == 0) {
        reach(Page::Finish);
        wizard.next();
    } else {
        reach(Page::Progress);
        wizard.cancel();
    }
    DWORD code = 99;
    if (CHECK(WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0)) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        std::printf("  still open on page %d, Next %s\n", int(wizard.shown()),
                    IsWindowEnabled(GetDlgItem(wizard.window(), IDOK)) ? "enabled" : "disabled");
        TerminateProcess(process.hProcess, 99);
    }
    CHECK_EQ(code, expected);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

// Uninstalls as Apps & features does, quietly, with the entry's own command.
// The uninstaller runs as a copy of itself in the temporary folder, which
// Windows is to delete when it next starts.
void testUninstalled(const Install &install)
{
    std::printf("%s: uninstalling\n", install.name);
    const std::set<std::wstring> before = temporaryFiles();
    CHECK_EQ(runToTheEnd(readString(install.root, L"QuietUninstallString")), DWORD(0));
    CHECK(!exists(install.folder));
    CHECK(!exists(install.startMenu + shortcutName));
    CHECK(!hasEntry(install.root));
    const std::set<std::wstring> deletions = pendingDeletions();
    for (const std::wstring &file : temporaryFiles())
        if (!before.contains(file)) {
            CHECK_MESSAGE(deletions.contains(file), "left in the temporary folder");
            if (!deletions.contains(file))
                std::printf("left in the temporary folder: %ls\n", file.c_str());
        }
}

// The installer's exit codes besides 0.
constexpr DWORD unwritable = 3, running = 4, badArguments = 5, downgrade = 6;

std::wstring setup, primi, version, olderSetup, readOnlyRoot, fullRoot;

DWORD runSetup(const std::wstring &installer, const std::wstring &arguments)
{
    return runToTheEnd(L"\"" + installer + L"\" " + arguments);
}

// What an install can change: the files under a folder (with their sizes), the
// shortcuts and both entries.
std::set<std::wstring> traceOf(const std::wstring &folder)
{
    std::set<std::wstring> trace;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        trace.insert(entry->path().wstring() + L" " + std::to_wstring(entry->is_regular_file() ? entry->file_size() : 0));
    for (const KNOWNFOLDERID *menu : {&FOLDERID_Programs, &FOLDERID_CommonPrograms})
        if (exists(knownFolder(*menu) + shortcutName))
            trace.insert(knownFolder(*menu) + shortcutName);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        if (hasEntry(root))
            trace.insert(readString(root, L"DisplayVersion") + L" in " + readString(root, L"InstallLocation"));
    return trace;
}

void checkUnchanged(const std::set<std::wstring> &before, const std::set<std::wstring> &after)
{
    for (const std::wstring &line : before)
        if (!after.contains(line))
            std::printf("  gone: %ls\n", line.c_str());
    for (const std::wstring &line : after)
        if (!before.contains(line))
            std::printf("  new: %ls\n", line.c_str());
    CHECK_MESSAGE(before == after, "the folder, the Start menu or Apps & features changed");
}

// An install that must not happen: its exit code, and nothing changed.
struct Refusal {
    const char *name;
    std::wstring arguments;
    DWORD code;
};

void testRefused(const std::wstring &installer, const Refusal &refusal, const std::wstring &folder)
{
    std::printf("refused: %s\n", refusal.name);
    const std::set<std::wstring> before = traceOf(folder);
    CHECK_EQ(runSetup(installer, refusal.arguments), refusal.code);
    checkUnchanged(before, traceOf(folder));
}

// The message box that the installer shows (from the thread of its pages or
// the one that installs), once its text is in place: a dialog without the
// pages' inner dialog.
HWND messageBoxOf(DWORD processId)
{
    HWND box = nullptr;
    CHECK(waitFor([&] {
        for (box = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); box;
             box = FindWindowExW(nullptr, box, L"#32770", nullptr))
            if (DWORD owner = 0; GetWindowThreadProcessId(box, &owner) && owner == processId && IsWindowVisible(box)
                && !FindWindowExW(box, nullptr, L"#32770", nullptr) && !messageOf(box).empty())
                return true;
        return false;
    }));
    return box;
}

// Runs the installer with its pages, answers the message box it opens first with
// BUTTON and returns the exit code; the box's text in MESSAGE.
DWORD runAnswering(const std::wstring &arguments, int button, std::wstring &message)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + setup + L"\" " + arguments;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 99;
    const HWND box = messageBoxOf(process.dwProcessId);
    if (box) {
        message = messageOf(box);
        PostMessageW(box, WM_COMMAND, WPARAM(button), 0);
    }
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}


} // namespace

TEST_CASE("the installer's version information") { testVersionInformation(setup, version); }

TEST_CASE("installs for the user and for the machine, through the pages and over an install")
{
    // The current user's in that mode's default folder, the machine's in one of its own.
    const std::vector<Install> installs = {
        {"for the current user", L"/CurrentUser", HKEY_CURRENT_USER, knownFolder(FOLDERID_Programs),
         userProgramFiles() + L"\\Trova numeri primi", false},
        {"for the machine", L"/AllUsers", HKEY_LOCAL_MACHINE, knownFolder(FOLDERID_CommonPrograms),
         knownFolder(FOLDERID_ProgramFiles) + L"\\Primi", true},
    };
    for (const Install &install : installs) {
        CHECK(!hasEntry(install.root));
        std::wstring commandLine = L"\"" + setup + L"\" /S " + install.switches;
        if (install.folderChosen)
            commandLine += L" /D=" + install.folder;
        CHECK_EQ(runToTheEnd(commandLine), DWORD(0));
        testInstalled(install, primi, version);
    }
    for (const Install &install : installs)
        testStartedFromShortcut(install);
    testUninstalled(installs[0]);
    testInstalled(installs[1], primi, version);
    testUninstalled(installs[1]);

    const Install throughPages = {"for the current user, through the pages", L"/CurrentUser", HKEY_CURRENT_USER,
                                  knownFolder(FOLDERID_Programs), userProgramFiles() + L"\\Primi scelto", true};
    testInstallThroughPages(setup, throughPages);
    testInstalled(throughPages, primi, version);
    // Installed again without a mode or folder, as an update is: over the last install.
    CHECK_EQ(runToTheEnd(L"\"" + setup + L"\" /S"), DWORD(0));
    testInstalled(throughPages, primi, version);
    CHECK(!hasEntry(HKEY_LOCAL_MACHINE));
    testUninstalled(throughPages);
}

TEST_CASE("arguments: the folder quoted or not, anything else refused")
{
    const std::wstring programFiles = knownFolder(FOLDERID_ProgramFiles);
    const std::wstring userFolder = userProgramFiles() + L"\\Trova numeri primi";
    const std::vector<Refusal> refusals = {
        {"an unknown switch", L"/S /CurrentUser /Quiet", badArguments},
        {"a lower-case /d=", L"/S /CurrentUser /d=C:\\Primi", badArguments},
        {"a folder relative to where it runs", L"/S /CurrentUser /D=Primi", badArguments},
        {"/D= before other switches", L"/S /D=C:\\Primi /CurrentUser", badArguments},
        {"a folder twice", L"/S /CurrentUser \"/D=C:\\Primi A\" /D=C:\\Primi B", badArguments},
        {"a quoted folder twice", L"/S /CurrentUser \"/D=C:\\Primi A\" \"/D=C:\\Primi B\"", badArguments},
        {"onto a missing drive", L"/S /CurrentUser /D=Q:\\Primi", unwritable},
        {"to a device's name", L"/S /CurrentUser /D=C:\\CON", unwritable},
    };
    for (const Refusal &refusal : refusals)
        testRefused(setup, refusal, userFolder);

    std::printf("refused: an unknown switch, with its pages\n");
    std::wstring message;
    CHECK_EQ(runAnswering(L"/CurrentUser /Quiet", IDOK, message), badArguments);
    CHECK_MESSAGE(message.find(L"/Quiet") != std::wstring::npos, "the message names the argument");

    // The folder with a space and letters beyond ASCII: last and unquoted as NSIS
    // has it, or quoted anywhere as PowerShell, .NET and Python write it.
    const std::vector<std::pair<Install, std::wstring>> accepted = {
        {{"with /D= last, unquoted", L"/AllUsers", HKEY_LOCAL_MACHINE, knownFolder(FOLDERID_CommonPrograms),
          programFiles + L"\\Numeri primi \u00e8 \u00fc \u20ac", true},
         L"/S /AllUsers /D=" + programFiles + L"\\Numeri primi \u00e8 \u00fc \u20ac"},
        {{"with /D= quoted, first", L"/CurrentUser", HKEY_CURRENT_USER, knownFolder(FOLDERID_Programs),
          programFiles + L"\\Primi citato \u00e0", true},
         L"\"/D=" + programFiles + L"\\Primi citato \u00e0\" /S /CurrentUser"},
    };
    for (const auto &[install, arguments] : accepted) {
        const DWORD code = runSetup(setup, arguments);
        CHECK_EQ(code, DWORD(0));
        testInstalled(install, primi, version);
        testUninstalled(install);
    }
}

TEST_CASE("a running program, and an older version over a newer one")
{
    const Install install = {"for the current user", L"/CurrentUser", HKEY_CURRENT_USER,
                             knownFolder(FOLDERID_Programs), userProgramFiles() + L"\\Trova numeri primi", false};
    CHECK_EQ(runSetup(setup, L"/S /CurrentUser"), DWORD(0));
    {
        const Program program(L"\"" + install.folder + L"\\primi.exe\"");
        if (CHECK(program.running())) {
            testRefused(setup, {"over the running program", L"/S /CurrentUser", running}, install.folder);
            // Nor is it removed while it runs, whether the uninstaller runs in its
            // folder, which gives its exit code, or as Apps & features runs it.
            const std::set<std::wstring> before = traceOf(install.folder);
            std::printf("uninstall refused: the running program\n");
            CHECK_EQ(runToTheEnd(L"\"" + install.folder + L"\\uninstall.exe\" /CurrentUser /S _?=" + install.folder),
                     running);
            checkUnchanged(before, traceOf(install.folder));
            runToTheEnd(readString(install.root, L"QuietUninstallString"));
            checkUnchanged(before, traceOf(install.folder));
            CHECK(program.running());
            CHECK_EQ(program.close(), DWORD(0));
        }
    }
    {
        // With its pages, the installer asks for the program to be closed, and
        // stops when told to cancel, or goes on when asked to retry.
        const Program program(L"\"" + install.folder + L"\\primi.exe\"");
        if (CHECK(program.running())) {
            std::printf("over the running program, with its pages, cancelled\n");
            const std::set<std::wstring> before = traceOf(install.folder);
            testInstallThroughPages(
                setup, install,
                [&](DWORD processId) {
                    if (const HWND box = messageBoxOf(processId))
                        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
                },
                running);
            checkUnchanged(before, traceOf(install.folder));
            CHECK(program.running());
            std::printf("over the running program, with its pages\n");
            testInstallThroughPages(setup, install, [&](DWORD processId) {
                const HWND box = messageBoxOf(processId);
                if (!box)
                    return;
                CHECK_MESSAGE(messageOf(box).find(install.folder) != std::wstring::npos, "the box names the folder");
                CHECK_EQ(program.close(), DWORD(0));
                PostMessageW(box, WM_COMMAND, IDRETRY, 0);
            });
            testInstalled(install, primi, version);
        }
    }
    testRefused(olderSetup, {"an older version", L"/S /CurrentUser", downgrade}, install.folder);
    testRefused(olderSetup, {"an older version, the mode not named", L"/S", downgrade}, install.folder);
    // With its pages, the older installer asks, and replaces the newer version
    // only when told yes.
    const auto answer = [](int button) {
        return [button](DWORD processId) {
            const HWND box = messageBoxOf(processId);
            if (!box)
                return;
            CHECK_MESSAGE(messageOf(box).find(L"0.9.0") != std::wstring::npos, "the box names the older version");
            PostMessageW(box, WM_COMMAND, WPARAM(button), 0);
        };
    };
    std::printf("an older version, with its pages, answered no\n");
    const std::set<std::wstring> newer = traceOf(install.folder);
    testInstallThroughPages(olderSetup, install, answer(IDNO), downgrade);
    checkUnchanged(newer, traceOf(install.folder));
    std::printf("an older version, with its pages, answered yes\n");
    testInstallThroughPages(olderSetup, install, answer(IDYES));
    checkText(readString(HKEY_CURRENT_USER, L"DisplayVersion"), L"0.9.0", "DisplayVersion, downgraded through the pages");
    CHECK_EQ(runSetup(setup, L"/S /CurrentUser"), DWORD(0));
    CHECK_EQ(runSetup(olderSetup, L"/S /CurrentUser /AllowDowngrade"), DWORD(0));
    checkText(readString(HKEY_CURRENT_USER, L"DisplayVersion"), L"0.9.0", "DisplayVersion, downgraded");
    // And the newer one over it again, as an update.
    CHECK_EQ(runSetup(setup, L"/S /CurrentUser"), DWORD(0));
    testInstalled(install, primi, version);
    testUninstalled(install);
}

TEST_CASE("folders that cannot be written" * doctest::test_suite("unwritable"))
{
    // A full disk over an earlier install: there is room for one install, not
    // for the next one beside it.
    const Install earlier = {"on a nearly full disk", L"/CurrentUser", HKEY_CURRENT_USER,
                             knownFolder(FOLDERID_Programs), fullRoot + L"Primi", true};
    CHECK_EQ(runSetup(setup, L"/S /CurrentUser /D=" + earlier.folder), DWORD(0));
    testInstalled(earlier, primi, version);
    const std::vector<std::pair<Refusal, std::wstring>> refusals = {
        {{"into a read-only folder", L"/S /CurrentUser /D=" + readOnlyRoot + L"Primi", unwritable}, readOnlyRoot},
        {{"onto a full disk, over an install", L"/S /CurrentUser /D=" + earlier.folder, unwritable}, fullRoot},
        {{"onto a full disk, for the machine", L"/S /AllUsers /D=" + fullRoot + L"Altro", unwritable}, fullRoot},
    };
    for (const auto &[refusal, folder] : refusals)
        testRefused(setup, refusal, folder);
    testInstalled(earlier, primi, version);
    testUninstalled(earlier);
}

int wmain(int argc, wchar_t *argv[])
{
    if (argc < 5) {
        std::printf("usage: tst_installer PRIMI-SETUP.EXE PRIMI.EXE VERSION OLDER-SETUP.EXE\n"
                    "                     [READ-ONLY-ROOT FULL-ROOT] [DOCTEST OPTIONS]\n");
        return 2;
    }
    setup = argv[1];
    primi = argv[2];
    version = argv[3];
    olderSetup = argv[4];
    int first = 5;
    if (argc >= 7 && argv[5][0] != L'-') {
        readOnlyRoot = argv[5];
        fullRoot = argv[6];
        first = 7;
    }
    if (!exists(setup)) {
        std::printf("FAIL no %ls: build the target installer (it needs makensis, from NSIS)\n", setup.c_str());
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = runCases(argc, argv, first, readOnlyRoot.empty() ? "unwritable" : nullptr);
    CoUninitialize();
    return result;
}
