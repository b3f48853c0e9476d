#include "app/ProcessApp.h"
#include "app/Resources.h"

// The one application object, constructed before the program starts.
static CProcessApp theApp;

int main(int argc, char** argv) {
    AfxSetResources(&g_kovalinResources);
    return AfxWinMain(argc, argv);
}
