// The privileged helper on Windows (included by platform/PrivilegedHelper.h): there is none
// to start or ask, so nothing more is declared.
#pragma once
