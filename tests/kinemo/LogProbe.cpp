// Loads a file that is not media into Kinemo on a real X window, with
// standard error caught in a file. CTest runs it twice: with KINEMO_LOG=1
// the swallowed GStreamer error must appear there with its priority;
// without it, nothing of Kinemo's may.
#include "kinemo/include/kinemo.h"
#include "common/TempDir.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

int main()
{
    const TempDir dir("klog");
    if (dir.path().empty())
        return 2;
    const std::string folder = dir.path().string();
    const std::string file = std::string(folder) + "/not-a-video.avi";
    std::ofstream(file) << std::string(4096, 'x');

    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return 2;
    const Window wndTop = XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 320, 240, 0, 0, 0);
    const Window wndHost = XCreateSimpleWindow(pDisplay, wndTop, 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(pDisplay, wndTop);
    XMapWindow(pDisplay, wndHost);
    XSync(pDisplay, False);

    const std::string caught = std::string(folder) + "/stderr.txt";
    const int saved = ::dup(STDERR_FILENO);
    const int fd = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);

    kmInitialize();
    kmAttach(wndHost);
    kmLoad(std::wstring(file.begin(), file.end()).c_str());
    const int total = kmGetTotalTime();
    kmQuit();

    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::stringstream text;
    text << std::ifstream(caught).rdbuf();
    const std::string log = text.str();
    std::cout << "total time " << total << "\ncaught:\n" << log << std::endl;

    XCloseDisplay(pDisplay);

    const char* pOn = std::getenv("KINEMO_LOG");
    const bool bWanted = pOn && *pOn && std::string(pOn) != "0";
    const bool bLogged = log.rfind("<3>kinemo: ", 0) == 0 || log.find("\n<3>kinemo: ") != std::string::npos;
    const bool bAnything = log.find("kinemo") != std::string::npos;
    return total == 0 && (bWanted ? bLogged : !bAnything) ? 0 : 1;
}
