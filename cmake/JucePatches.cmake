# Three patched JUCE files, each compiled from a copy of its module in the build tree; the installed
# modules are never changed. Included by JuceLibrary.cmake before the modules are linked.
#
# juce-linux-webview.patch (juce_gui_extra/native/juce_linux_X11_WebBrowserComponent.cpp, JUCE 7.0.5):
#  - the "Webview" thread polled its pipes with a zero time-out, so it spun for as long as a
#    WebBrowserComponent existed (60-90 % of a core at rest); it now sleeps in poll until the web
#    view's child process writes or the browser is deleted;
#  - the constructor blocked the message thread while it loaded WebKit and GTK (0.3-0.5 s) and in a
#    pipe read until the child process had started (1-2.5 s); the thread now loads them, starts the
#    child and waits for its window, which is then embedded on the message thread;
#  - a thread waiting for the message thread while the browser is being deleted no longer
#    deadlocks (the message finds the browser gone), and a child that dies no longer makes the
#    thread spin on end-of-file;
#  - the child reports GLib's UTF-8 texts (load errors, addresses) as UTF-8, not Latin-1.
#  - the program's shortcuts (function keys; Ctrl with a digit, S, O, R, Z or Y) pressed while the
#    page has the keyboard focus are sent to the window instead of being swallowed by the page,
#    and a shortcut that leaves the page's tab gives the window its focus back.
#  - deleting the browser (closing the window) could hang the program for good: a child still
#    starting took the "quit" command before its main loop ran and never left that loop; after
#    1.5 s it got SIGTERM, and the message thread then waited with no limit for an exit code that
#    a child killed by a signal never has (spinning on a pid already reaped). Now the child's pipes
#    are closed (it leaves at their end with _exit, running no exit handlers in a process whose
#    GTK and WebKit still run), it has 100 ms, then gets SIGKILL and is reaped without blocking
#    (at most 1 s more); the thread looks at its exit flag at least once a second;
#  - the pipes are closed on exec, so that no other process holds the child's ends;
#  - GTK and WebKit stay loaded until the process ends: unloading them at shutdown crashed the
#    quitting program in the threads they had started.
#
# juce-linux-darkmode.patch (juce_gui_basics/native/juce_linux_Windowing.cpp, JUCE 7.0.5):
#  - the desktop read the dark-mode setting when it was created; without an XSETTINGS theme name
#    (a bare X server, many window managers) that runs gsettings and waits for it, 40-90 ms of wall
#    time before the first window. It is now read when first asked for (this program never asks).
#
# juce-linux-curl.patch (juce_core/native/juce_curl_Network.cpp, JUCE 7.0.5):
#  - a download step with no socket to wait on yet slept a flat 100 ms, which curl has at the
#    first step of every request: each request (firmware information, an image, a notice) started
#    100 ms late. It now waits as long as curl asks, at most those 100 ms.
#  - a request to this computer (localhost, 127.x.x.x, [::1]) never goes through a proxy: with
#    http_proxy set, the update conversation with a local server went to the proxy in clear (MAC
#    address, host name, serial) and the proxy could answer for the server. Other hosts keep the
#    environment's proxy and no_proxy.
#  - select waits at most 100 ms, so a stream cancelled from another thread ends its read within
#    that time (closing the sockets does not wake select; it waited up to 980 ms).
#  - a read returns the bytes that have arrived instead of waiting until the whole buffer is full,
#    so a reader sees a slow server's bytes as they come (and can judge its rate).
#
# A copy is made afresh whenever its patch changes; a patch that no longer applies (another JUCE
# version) stops the configuration.

find_program(DORVA_PATCH_TOOL patch REQUIRED)

# dorva_patch_juce_module (MODULE PATCH FILE): MODULE's sources compiled from a patched copy.
function(dorva_patch_juce_module module patch patched_file)
    set(module_src "${JUCE_MODULES_DIR}/${module}")
    set(patched_root "${CMAKE_BINARY_DIR}/juce-patched")
    set(patched "${patched_root}/${module}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")

    file(SHA256 "${patch}" patch_hash)
    set(stamp "${patched_root}/${module}-applied-${patch_hash}")
    if(NOT EXISTS "${stamp}")
        file(GLOB old_stamps "${patched_root}/${module}-applied-*")
        file(REMOVE_RECURSE "${patched}" ${old_stamps})
        file(COPY "${module_src}" DESTINATION "${patched_root}")
        # The files have CRLF line ends; the patches are written against LF.
        file(READ "${patched}/${patched_file}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${patched}/${patched_file}" "${text}")
        execute_process(
            COMMAND "${DORVA_PATCH_TOOL}" --forward --batch -p1 -i "${patch}"
            WORKING_DIRECTORY "${patched}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "JUCE patch ${patch} does not apply to ${module_src}:\n${output}")
        endif()
        file(TOUCH "${stamp}")
    endif()

    # The module's compiled sources, taken from the patched copy; its headers are unchanged.
    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${module_src}/" "${patched}/")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()

dorva_patch_juce_module(juce_gui_extra "${CMAKE_CURRENT_LIST_DIR}/juce-linux-webview.patch"
    native/juce_linux_X11_WebBrowserComponent.cpp)
dorva_patch_juce_module(juce_gui_basics "${CMAKE_CURRENT_LIST_DIR}/juce-linux-darkmode.patch"
    native/juce_linux_Windowing.cpp)
dorva_patch_juce_module(juce_core "${CMAKE_CURRENT_LIST_DIR}/juce-linux-curl.patch"
    native/juce_curl_Network.cpp)
