// What a process's restart hint says of the unit it runs in, for a person: "服务 nginx.service",
// "用户 alice 的服务 pipewire.service", "用户 alice 的会话 session-3.scope", "容器 web".
#pragma once

#include "framework/CString.h"
#include "platform/ProcessUnit.h"

CString UnitText(const ProcessUnit& unit);
