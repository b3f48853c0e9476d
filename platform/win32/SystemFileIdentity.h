// File identity on Windows (included by platform/FileIdentity.h): GetFileIdentity, over
// GetFileInformationByHandle, is all there is; a file is opened with no access asked, so that
// a file that may not be read, or one a process has loaded (Windows locks it), tells its
// identity all the same.
#pragma once
