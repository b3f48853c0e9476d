// The application's title, the same on every platform: what the design's framework takes when
// the program names none.
#include "framework/Afx.h"
#include "framework/Module.h"

CString AfxGetAppTitle() {
    CString title = AfxGetProgramPath();
    if (title.IsEmpty())
        title = "kovalin";
    const int slash = title.ReverseFind(AFX_PATH_SEPARATOR);
    title = title.Right(title.GetLength() - slash - 1);
    const int dot = title.ReverseFind('.');
    if (dot > 0)
        title = CString(title.GetString(), dot);
    return title;
}
