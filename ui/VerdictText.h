// What the lists say of a loaded file whose code is not what was installed: "与软件包 libc6
// 不符", "不属于任何软件包", "签名无法验证"; empty for any other verdict.
#pragma once

#include "framework/CString.h"
#include "platform/FileVerdict.h"

CString VerdictHint(const FILEVERDICT& verdict);
