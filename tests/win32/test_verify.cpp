// A module's signature as the system checks it, on copies of the test library the build signed
// (tests/win32/sign-testlib.sh): one that verifies, one changed after signing, and the library
// as built, unsigned. Wine verifies the file's own signature and its hash, but trusts any root
// and keeps no catalogs: catalog-signed system files and an untrusted root are Windows' own to
// try.
#include "platform/FileVerdict.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Signatures, SignedTamperedAndUnsigned) {
    const std::string library = TestLibraryPath();
    const std::string folder = library.substr(0, library.rfind('\\')) + "\\signed\\";
    const struct {
        std::string path;
        VerdictKind kind;
        const char* signer;
        bool bSuspect;
    } rows[] = {
        {folder + "signed.dll", VerdictKind::Signed, "Kovalin test signer", false},
        {folder + "tampered.dll", VerdictKind::BadSignature, "", true},
        {library, VerdictKind::Unsigned, "", false}, // unsigned alone is not suspect
        {folder + "missing.dll", VerdictKind::Unreadable, "", false},
    };
    for (const auto& row : rows) {
        LOADEDFILE file;
        file.lpPath = row.path.c_str();
        FILEVERDICT verdict;
        VerifyLoadedFiles(&file, 1, &verdict);
        EXPECT_EQ(verdict.kind, row.kind) << row.path;
        EXPECT_EQ(verdict.strPackage, row.signer) << row.path;
        EXPECT_EQ(verdict.IsSuspect(), row.bSuspect) << row.path;
        // Once judged, the lists know it without reading it again.
        FILEVERDICT known;
        EXPECT_EQ(GetKnownVerdict(file, &known), row.kind != VerdictKind::Unreadable) << row.path;
    }
}

} // namespace
