// Static message maps: commands and notifications reach a class's handlers through a table
// keyed by message, notification code and control id, searched from the class to its bases.
// The same on every platform: each framework turns its toolkit's events into these messages.
#pragma once

#include "framework/Afx.h"

class CCmdTarget;

struct AfxMessage {
    UINT nMessage;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT lResult;
};

using AfxHandler = void (*)(CCmdTarget* pTarget, AfxMessage& msg);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    int nCode; // notification code for WM_COMMAND and WM_NOTIFY, else 0
    UINT nID;  // control id for WM_COMMAND and WM_NOTIFY, else 0
    AfxHandler pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// clang-format off
#define DECLARE_MESSAGE_MAP()                                                                  \
protected:                                                                                     \
    static const AFX_MSGMAP* GetThisMessageMap();                                              \
    const AFX_MSGMAP* GetMessageMap() const override;                                          \
                                                                                               \
public:                                                                                        \
    static const AFX_MSGMAP* GetThisMessageMapForBase() { return GetThisMessageMap(); }

// Each entry's handler is a small function that calls the member with its own signature.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                 \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }          \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                          \
        using ThisClass [[maybe_unused]] = theClass;                                           \
        using TheBaseClass = baseClass;                                                        \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                                      \
    { 0, 0, 0, nullptr }                                                                       \
    }                                                                                          \
    ;                                                                                          \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMapForBase, entries};   \
    return &messageMap;                                                                        \
    }

#define AFX_THIS(t) (static_cast<ThisClass*>(t))

#define ON_COMMAND(id, memberFxn)                                                              \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id),                                           \
     [](CCmdTarget* t, AfxMessage&) { AFX_THIS(t)->memberFxn(); }},
#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn)                                                        \
    {WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id),                                        \
     [](CCmdTarget* t, AfxMessage&) { AFX_THIS(t)->memberFxn(); }},
#define ON_NOTIFY(code, id, memberFxn)                                                         \
    {WM_NOTIFY, static_cast<int>(code), static_cast<UINT>(id),                                 \
     [](CCmdTarget* t, AfxMessage& m) {                                                        \
         AFX_THIS(t)->memberFxn(reinterpret_cast<NMHDR*>(m.lParam), &m.lResult);               \
     }},
#define ON_WM_SYSCOMMAND()                                                                     \
    {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* t, AfxMessage& m) {                                   \
         AFX_THIS(t)->OnSysCommand(static_cast<UINT>(m.wParam), m.lParam);                     \
     }},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, [](CCmdTarget* t, AfxMessage&) { AFX_THIS(t)->OnPaint(); }},
#define ON_WM_QUERYDRAGICON()                                                                  \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* t, AfxMessage& m) {                                \
         m.lResult = reinterpret_cast<LRESULT>(AFX_THIS(t)->OnQueryDragIcon());                \
     }},

// clang-format on

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Calls the handler the message maps name for this message; false when none does.
    bool OnWndMsg(AfxMessage& msg);

    static const AFX_MSGMAP* GetThisMessageMapForBase();

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;
};
