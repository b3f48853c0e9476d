#include "ui/UnitText.h"

#include "framework/Afx.h"
#include "ui/resources/Resource.h"

CString UnitText(const ProcessUnit& unit) {
    CString strUser = unit.strUser;
    if (strUser.IsEmpty())
        strUser.Format("%u", static_cast<unsigned>(unit.dwUserId));
    CString strText;
    switch (unit.kind) {
    case UnitKind::Service:
        strText.FormatMessage(AfxLoadString(IDS_UNIT_SERVICE), unit.strName.GetString());
        break;
    case UnitKind::UserService:
        strText.FormatMessage(AfxLoadString(IDS_UNIT_USER_SERVICE), strUser.GetString(),
                              unit.strName.GetString());
        break;
    case UnitKind::Session:
        strText.FormatMessage(AfxLoadString(IDS_UNIT_SESSION), strUser.GetString(),
                              unit.strName.GetString());
        break;
    case UnitKind::Container:
        strText.FormatMessage(AfxLoadString(IDS_UNIT_CONTAINER), unit.strContainer.GetString());
        break;
    default:
        break;
    }
    return strText;
}
