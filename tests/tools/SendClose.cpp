// Asks an X11 window to close the way a window manager's close button does (WM_DELETE_WINDOW).
// Used by the window test, which runs under a bare X server without a window manager.
//   send-close --prepare   creates the window-manager atoms, as a window manager would at start;
//                          run it before the program so that the program announces WM_DELETE_WINDOW
//   send-close WINDOW-ID   sends the close request
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: send-close --prepare | WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;
    if (std::string (argv[1]) == "--prepare")
    {
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XInternAtom (display, "WM_TAKE_FOCUS", False);
        XInternAtom (display, "_NET_WM_PING", False);
        XCloseDisplay (display);
        return 0;
    }
    const Window window = (Window) std::strtoul (argv[1], nullptr, 0);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
