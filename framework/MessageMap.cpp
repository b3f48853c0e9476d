/*
 * Walks the tables from the object's own class to its bases; the first match ends the search, so a
 * derived class's entry hides a base's for the same message, code and id.
 */
#include "framework/MessageMap.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMapForBase() {
    // The null `pfn` ends the scan of entries, the null base getter below ends the walk.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, entries};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMapForBase(); }

bool CCmdTarget::OnWndMsg(AfxMessage& msg) {
    int code = 0;
    UINT id = 0;
    if (msg.nMessage == WM_COMMAND) {
        // Sign-extended to compare with the table's int: 0xFFFF becomes -1.
        code = static_cast<short>(HIWORD(msg.wParam));
        id = LOWORD(msg.wParam);
    } else if (msg.nMessage == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(msg.lParam);
        code = static_cast<int>(header->code);
        id = static_cast<UINT>(header->idFrom);
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage == msg.nMessage && e->nCode == code && e->nID == id) {
                e->pfn(this, msg);
                return true;
            }
        }
    }
    return false;
}
