#pragma once

// The libraries that the program or its runtime loads by name while it runs,
// as Wine's load trace lists them through a whole session (start, presses, a
// screen reader, the message box, the close): the crypto provider that seeds
// the stack protector's guard and what it loads, and the accessibility support
// that a screen reader brings in. Not planted, as not the program's:
// - the libraries it imports, loaded before any of its code runs, which Windows
//   takes from its list of known libraries or, the common controls, from the
//   side-by-side store that the manifest names;
// - those that Wine's own libraries load by bare name for every program, past
//   the program's search order (delay-loads, which Wine looks up beside the
//   program whatever the program has set): version.dll and uxtheme.dll (Wine's
//   user32; Windows' loads neither), ole32.dll with combase.dll and rpcrt4.dll,
//   which it imports (Wine's imm32, as every thread starts; on Windows all
//   three are known libraries) and msimg32.dll (Wine's uxtheme).
inline const wchar_t *const plantedLibraries[] = {
    L"bcrypt.dll", L"crypt32.dll",  L"rsaenh.dll", // the guard's seed
    L"oleaut32.dll", L"oleacc.dll",                // a reader's
};
