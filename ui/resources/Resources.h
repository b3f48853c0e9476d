// The program's resource tables: dialog templates, strings, the icon and the version data.
#pragma once

#include "framework/Afx.h"

extern const ResourceTable g_kovalinResources;

// Version 1.0.0.1 and its strings; shown on the desktop by the desktop entry and the
// AppStream metadata.
struct VersionInfo {
    WORD wMajor, wMinor, wBuild, wRevision;
    const char* pszFileVersion;    // "1, 0, 0, 1"
    const char* pszProductVersion; // "1, 0, 0, 1"
    const char* pszFileDescription;
    const char* pszInternalName;
    const char* pszOriginalFilename;
    const char* pszProductName;
    const char* pszLegalCopyright;
    WORD wLanguage; // 0x0804, Simplified Chinese
    WORD wCodePage; // 1200
};
extern const VersionInfo g_kovalinVersion;
