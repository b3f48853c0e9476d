// What the installer asks of the machine that NSIS cannot do soundly: the install folder's
// rights, and the folder on the machine's PATH. NSIS holds a string in 1,024 characters, so an
// edit of PATH through its strings would cut a long one; here the value is edited whole.
#pragma once

#include <string>
#include <string_view>

// The PATH `path` with a separator and `folder` after its last entry, or `path` itself when an
// entry already is that folder (letter case and a trailing backslash aside). Nothing of it is
// shortened or moved.
std::wstring PathWithFolder(std::wstring_view path, std::wstring_view folder);
// The PATH without every entry that is `folder`, and one separator with each; every other
// character as it was.
std::wstring PathWithoutFolder(std::wstring_view path, std::wstring_view folder);

// The machine's PATH (Session Manager\Environment) changed by PathWithFolder or
// PathWithoutFolder, its type (REG_EXPAND_SZ) kept, and the change announced to running programs
// (WM_SETTINGCHANGE, "Environment"), so that a new cmd sees it. Returns 0 when changed,
// SETUP_UNCHANGED when there was nothing to change, else a Win32 error.
constexpr unsigned long SETUP_UNCHANGED = 0x20000001;
unsigned long AddToMachinePath(std::wstring_view folder);
unsigned long RemoveFromMachinePath(std::wstring_view folder);

// The rights Program Files has, and no more: owned by the Administrators, and a list of its
// own that nothing above it adds to (protected), in which SYSTEM and the Administrators may do
// everything and Users read and run, in the folder and everything in it.
constexpr wchar_t SETUP_INSTALL_FOLDER_RIGHTS[] =
    L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// Gives `folder` SETUP_INSTALL_FOLDER_RIGHTS. A folder made outside Program Files (C:\Kovalin)
// would otherwise inherit the modify right that Authenticated Users have on C:\, and any user
// could replace the program an administrator later runs. Returns 0 or a Win32 error.
unsigned long SecureInstallFolder(std::wstring_view folder);
