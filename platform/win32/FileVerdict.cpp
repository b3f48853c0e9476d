// A module's signature as the system checks it: embedded in the file, or, for most of the
// system's own files, in a catalog the system keeps (the file's hash listed in a signed
// catalog). Windows locks a loaded file, so the file at the module's path is the one loaded.
#include "platform/FileVerdict.h"

#include "framework/win32/SystemFunction.h"
#include "framework/win32/Utf16.h"
#include "platform/win32/LongPath.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <mscat.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace {

// The system's checks of signatures, loaded the first time a verdict is asked for, never
// imported: neither DLL is a KnownDLL, and the loader would look for them, and for what they
// load in turn, beside the program before main restricts where libraries come from.
struct TrustFunctions {
    template <class Function> static Function* In(const wchar_t* dll, const char* name) {
        return AfxSystemFunction<Function>(dll, name);
    }
    decltype(&WinVerifyTrust) verifyTrust =
        In<decltype(WinVerifyTrust)>(L"wintrust.dll", "WinVerifyTrust");
    decltype(&WTHelperProvDataFromStateData) provData = In<decltype(WTHelperProvDataFromStateData)>(
        L"wintrust.dll", "WTHelperProvDataFromStateData");
    decltype(&WTHelperGetProvSignerFromChain) signerFromChain =
        In<decltype(WTHelperGetProvSignerFromChain)>(L"wintrust.dll",
                                                     "WTHelperGetProvSignerFromChain");
    decltype(&CryptCATAdminAcquireContext) acquireContext =
        In<decltype(CryptCATAdminAcquireContext)>(L"wintrust.dll", "CryptCATAdminAcquireContext");
    decltype(&CryptCATAdminCalcHashFromFileHandle) hashFromFile =
        In<decltype(CryptCATAdminCalcHashFromFileHandle)>(L"wintrust.dll",
                                                          "CryptCATAdminCalcHashFromFileHandle");
    decltype(&CryptCATAdminEnumCatalogFromHash) catalogFromHash =
        In<decltype(CryptCATAdminEnumCatalogFromHash)>(L"wintrust.dll",
                                                       "CryptCATAdminEnumCatalogFromHash");
    decltype(&CryptCATCatalogInfoFromContext) catalogInfo =
        In<decltype(CryptCATCatalogInfoFromContext)>(L"wintrust.dll",
                                                     "CryptCATCatalogInfoFromContext");
    decltype(&CryptCATAdminReleaseCatalogContext) releaseCatalog =
        In<decltype(CryptCATAdminReleaseCatalogContext)>(L"wintrust.dll",
                                                         "CryptCATAdminReleaseCatalogContext");
    decltype(&CryptCATAdminReleaseContext) releaseContext =
        In<decltype(CryptCATAdminReleaseContext)>(L"wintrust.dll", "CryptCATAdminReleaseContext");
    decltype(&CertGetNameStringW) nameString =
        In<decltype(CertGetNameStringW)>(L"crypt32.dll", "CertGetNameStringW");

    bool IsComplete() const {
        return verifyTrust && provData && signerFromChain && acquireContext && hashFromFile &&
               catalogFromHash && catalogInfo && releaseCatalog && releaseContext && nameString;
    }
};

const TrustFunctions& Trust() {
    static const TrustFunctions functions;
    return functions;
}

// The subject's signer, from the state a verification left.
CString SignerOf(HANDLE hState) {
    CRYPT_PROVIDER_DATA* data = Trust().provData(hState);
    CRYPT_PROVIDER_SGNR* signer = data ? Trust().signerFromChain(data, 0, FALSE, 0) : nullptr;
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain ||
        !signer->pasCertChain[0].pCert)
        return {};
    wchar_t name[256];
    const DWORD n = Trust().nameString(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE,
                                       0, nullptr, name, 256);
    return n > 1 ? AfxNarrow(std::wstring_view(name, n - 1)) : CString();
}

// Runs one verification and closes its state; the signer where it verified.
LONG Verify(WINTRUST_DATA& data, CString& strSigner) {
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation is asked of the network, which a verdict must not wait for.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    const LONG result =
        Trust().verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (result == ERROR_SUCCESS)
        strSigner = SignerOf(data.hWVTStateData);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    Trust().verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

// The signature in the file itself.
LONG VerifyEmbedded(const std::wstring& path, HANDLE hFile, CString& strSigner) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    file.hFile = hFile;
    WINTRUST_DATA data{};
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    return Verify(data, strSigner);
}

// The file's hash in a catalog of the system: TRUST_E_NOSIGNATURE where none lists it.
LONG VerifyInCatalog(const std::wstring& path, HANDLE hFile, CString& strSigner) {
    HCATADMIN hAdmin = nullptr;
    GUID driverAction = DRIVER_ACTION_VERIFY;
    if (!Trust().acquireContext(&hAdmin, &driverAction, 0))
        return TRUST_E_NOSIGNATURE;
    LONG result = TRUST_E_NOSIGNATURE;
    BYTE hash[64];
    DWORD cbHash = sizeof hash;
    if (Trust().hashFromFile(hFile, &cbHash, hash, 0)) {
        if (HCATINFO hCatalog = Trust().catalogFromHash(hAdmin, hash, cbHash, 0, nullptr)) {
            CATALOG_INFO catalog{};
            catalog.cbStruct = sizeof catalog;
            if (Trust().catalogInfo(hCatalog, &catalog, 0)) {
                // A catalog names its members by their hash in hexadecimal.
                std::wstring tag;
                for (DWORD i = 0; i < cbHash; ++i) {
                    wchar_t digits[3];
                    swprintf(digits, 3, L"%02X", hash[i]);
                    tag += digits;
                }
                WINTRUST_CATALOG_INFO member{};
                member.cbStruct = sizeof member;
                member.pcwszCatalogFilePath = catalog.wszCatalogFile;
                member.pcwszMemberFilePath = path.c_str();
                member.pcwszMemberTag = tag.c_str();
                member.hMemberFile = hFile;
                member.pbCalculatedFileHash = hash;
                member.cbCalculatedFileHash = cbHash;
                WINTRUST_DATA data{};
                data.dwUnionChoice = WTD_CHOICE_CATALOG;
                data.pCatalog = &member;
                result = Verify(data, strSigner);
            }
            Trust().releaseCatalog(hAdmin, hCatalog, 0);
        }
    }
    Trust().releaseContext(hAdmin, 0);
    return result;
}

bool IsNoSignature(LONG result) {
    return result == TRUST_E_NOSIGNATURE || result == TRUST_E_SUBJECT_FORM_UNKNOWN ||
           result == TRUST_E_PROVIDER_UNKNOWN;
}

class Verifier {
public:
    static Verifier& Get() {
        static Verifier verifier;
        return verifier;
    }

    void Verify(const LOADEDFILE& file, FILEVERDICT& verdict) {
        verdict = FILEVERDICT{};
        if (!file.lpPath || !*file.lpPath) {
            verdict.nError = ENOENT;
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            if (const auto it = m_known.find(file.lpPath); it != m_known.end()) {
                verdict = it->second;
                return;
            }
        }
        // Without the system's checks (never on Windows) there is no verdict to give.
        if (!Trust().IsComplete()) {
            verdict.nError = ENOSYS;
            return;
        }
        const std::wstring path = AfxLongPath(file.lpPath);
        HANDLE hFile = CreateFileW(path.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        if (hFile == INVALID_HANDLE_VALUE) {
            verdict.nError = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
            return;
        }
        CString strSigner;
        LONG result = VerifyEmbedded(path, hFile, strSigner);
        if (IsNoSignature(result))
            result = VerifyInCatalog(path, hFile, strSigner);
        CloseHandle(hFile);
        verdict.kind = result == ERROR_SUCCESS ? VerdictKind::Signed
                       : IsNoSignature(result) ? VerdictKind::Unsigned
                                               : VerdictKind::BadSignature;
        verdict.strPackage = strSigner;
        const std::lock_guard lock(m_mutex);
        m_known[file.lpPath] = verdict;
        m_bAnyJudged = true;
    }

    bool Known(const LOADEDFILE& file, FILEVERDICT& verdict) {
        if (!m_bAnyJudged.load() || !file.lpPath)
            return false;
        const std::lock_guard lock(m_mutex);
        const auto it = m_known.find(file.lpPath);
        if (it == m_known.end())
            return false;
        verdict = it->second;
        return true;
    }

private:
    std::mutex m_mutex;
    // By path: a loaded file is locked, so the path names the loaded file while it is loaded.
    std::map<std::string, FILEVERDICT> m_known;
    std::atomic<bool> m_bAnyJudged{false};
};

} // namespace

void VerifyLoadedFiles(const LOADEDFILE* pFiles, DWORD nFiles, FILEVERDICT* pVerdicts) {
    for (DWORD i = 0; i < nFiles; ++i)
        Verifier::Get().Verify(pFiles[i], pVerdicts[i]);
}

BOOL GetKnownVerdict(const LOADEDFILE& file, FILEVERDICT* pVerdict) {
    FILEVERDICT ignored;
    return Verifier::Get().Known(file, pVerdict ? *pVerdict : ignored);
}
