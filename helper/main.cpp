// kovalin-helper: the part of Kovalin that runs as root for a user who asked the desktop for
// it (polkit action org.kovalin.read-all-processes, through pkexec). It talks only to the
// window that started it, over the socket that is its standard input and output, and exits
// when the window goes.
#include "framework/Afx.h"
#include "helper/HelperServer.h"
#include "ui/resources/Resource.h"
#include "ui/resources/Resources.h"

#include <cstdio>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KOVALIN_HELPER_CATALOG_PATH
#error "the build says where the catalogs are from the helper's folder"
#endif

namespace {

// Whether standard input and output are one and the same socket of the protocol's kind.
bool IsWindowSocket() {
    struct stat in {
    }, out{};
    int type = 0, domain = 0;
    socklen_t size = sizeof type, domainSize = sizeof domain;
    return fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           S_ISSOCK(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino &&
           getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
           getsockopt(STDIN_FILENO, SOL_SOCKET, SO_DOMAIN, &domain, &domainSize) == 0 &&
           type == SOCK_SEQPACKET && domain == AF_UNIX;
}

} // namespace

int main(int argc, char** /*argv*/) {
    if (argc != 1 || !IsWindowSocket()) {
        // Someone ran it by hand: say what it is for, in the user's language, and do nothing.
        static ResourceTable resources = g_kovalinResources;
        resources.pszCatalogFolder = KOVALIN_HELPER_CATALOG_PATH;
        AfxSetResources(&resources);
        AfxSetLocale();
        std::fprintf(stderr, "kovalin-helper: %s\n",
                     AfxLoadString(IDS_HELPER_NOT_BY_HAND).GetString());
        return 2;
    }
    // It runs no program, and needs nothing of where it was started.
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    umask(077);
    if (chdir("/") != 0)
        return 1;
    return ServeHelperRequests(STDIN_FILENO);
}
