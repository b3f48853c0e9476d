// What the installer asks of the machine: PATH edited whole, and the install folder's rights.
#include "platform/win32/MachineSetup.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

TEST(MachineSetup, ThePathGetsTheFolderLastAndLosesOnlyIt) {
    const std::wstring k = L"C:\\Program Files\\Kovalin";
    const struct {
        std::wstring path, added, removed;
    } rows[] = {
        {L"C:\\windows;C:\\tools", L"C:\\windows;C:\\tools;" + k, L"C:\\windows;C:\\tools"},
        {L"", k, L""},
        {L"C:\\windows;", L"C:\\windows;;" + k, L"C:\\windows;"}, // a trailing separator kept
        // Already there, in another case or with a backslash: nothing added; every spelling goes.
        {L"c:\\program files\\KOVALIN\\;C:\\windows", L"c:\\program files\\KOVALIN\\;C:\\windows",
         L"C:\\windows"},
        {L"A;" + k + L";B;" + k, L"A;" + k + L";B;" + k, L"A;B"},
        // What is not the folder stays, empty entries and unexpanded names included.
        {L"%SystemRoot%\\system32;;C:\\Kovalin Tools",
         L"%SystemRoot%\\system32;;C:\\Kovalin Tools;" + k,
         L"%SystemRoot%\\system32;;C:\\Kovalin Tools"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PathWithFolder(row.path, k), row.added);
        EXPECT_EQ(PathWithoutFolder(row.added, k), row.removed);
    }
    // Longer than NSIS's strings (1,024 characters): whole, in its order.
    std::wstring longPath = L"C:\\windows";
    while (longPath.size() < 8000)
        longPath += L";C:\\Some Tool " + std::to_wstring(longPath.size()) + L"\\bin";
    EXPECT_EQ(PathWithFolder(longPath, k), longPath + L";" + k);
    EXPECT_EQ(PathWithoutFolder(longPath + L";" + k, k), longPath);
}

// The install folder's rights are those of Program Files: nobody but SYSTEM and the
// administrators may change what is in it or its rights; users read and run it. (Wine keeps
// no list of a file's own, so what a folder was given cannot be read back there.)
TEST(MachineSetup, TheInstallFolderHasTheRightsOfProgramFiles) {
    PSECURITY_DESCRIPTOR rights = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        SETUP_INSTALL_FOLDER_RIGHTS, SDDL_REVISION_1, &rights, nullptr));
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL bDefaulted = FALSE, bPresent = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(rights, &owner, &bDefaulted));
    ASSERT_TRUE(GetSecurityDescriptorDacl(rights, &bPresent, &dacl, &bDefaulted));
    ASSERT_TRUE(bPresent && dacl); // a null list would let everyone do everything
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(rights, &control, &revision);
    EXPECT_TRUE(control & SE_DACL_PROTECTED); // nothing from C:\ above it
    // Each entry allows, and reaches the folder's files and folders; an account may do what
    // the entries naming it allow (Wine's GetEffectiveRightsFromAcl says nothing).
    const auto rightsOf = [&](WELL_KNOWN_SID_TYPE account) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof sid;
        CreateWellKnownSid(account, nullptr, sid, &size);
        ACCESS_MASK mask = 0;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* entry = nullptr;
            GetAce(dacl, i, &entry);
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
            if (EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid))
                mask |= allowed->Mask;
        }
        return mask;
    };
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
    EXPECT_TRUE(owner && EqualSid(owner, administrators));
    constexpr ACCESS_MASK kChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                    FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                    WRITE_OWNER;
    for (const WELL_KNOWN_SID_TYPE user : {WinAuthenticatedUserSid, WinBuiltinUsersSid, WinWorldSid,
                                           WinInteractiveSid, WinCreatorOwnerSid})
        EXPECT_EQ(rightsOf(user) & kChange, 0u) << user;
    EXPECT_EQ(rightsOf(WinBuiltinUsersSid) & FILE_GENERIC_EXECUTE,
              static_cast<ACCESS_MASK>(FILE_GENERIC_EXECUTE));
    EXPECT_EQ(rightsOf(WinBuiltinUsersSid) & FILE_GENERIC_READ,
              static_cast<ACCESS_MASK>(FILE_GENERIC_READ));
    for (const WELL_KNOWN_SID_TYPE admin : {WinBuiltinAdministratorsSid, WinLocalSystemSid})
        EXPECT_EQ(rightsOf(admin) & FILE_ALL_ACCESS, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS))
            << admin;
    LocalFree(rights);
}
