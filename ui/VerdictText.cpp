#include "ui/VerdictText.h"

#include "framework/Afx.h"
#include "ui/resources/Resource.h"

CString VerdictHint(const FILEVERDICT& verdict) {
    CString strText;
    if (!verdict.IsSuspect())
        return strText;
    switch (verdict.kind) {
    case VerdictKind::Differs:
        strText.FormatMessage(AfxLoadString(IDS_DIFFERS_FROM_PACKAGE),
                              verdict.strPackage.GetString());
        break;
    case VerdictKind::BadSignature:
        strText = AfxLoadString(IDS_BAD_SIGNATURE);
        break;
    default:
        strText = AfxLoadString(IDS_IN_NO_PACKAGE);
        break;
    }
    return strText;
}
