# One patched JUCE file, compiled from a copy in the build tree; the installed modules are never
# changed. Included by JuceLibrary.cmake before the modules are linked.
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
# The copy is made afresh whenever the patch changes; a patch that no longer applies (another JUCE
# version) stops the configuration.

set(_dorva_module_src "${JUCE_MODULES_DIR}/juce_gui_extra")
set(_dorva_patch "${CMAKE_CURRENT_LIST_DIR}/juce-linux-webview.patch")
set(_dorva_patched_root "${CMAKE_BINARY_DIR}/juce-patched")
set(_dorva_patched "${_dorva_patched_root}/juce_gui_extra")
set(_dorva_patched_file "native/juce_linux_X11_WebBrowserComponent.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_dorva_patch}")

file(SHA256 "${_dorva_patch}" _dorva_patch_hash)
set(_dorva_stamp "${_dorva_patched_root}/applied-${_dorva_patch_hash}")
if(NOT EXISTS "${_dorva_stamp}")
    file(REMOVE_RECURSE "${_dorva_patched_root}")
    file(COPY "${_dorva_module_src}" DESTINATION "${_dorva_patched_root}")
    # The file has CRLF line ends; the patch is written against LF.
    file(READ "${_dorva_patched}/${_dorva_patched_file}" _dorva_text)
    string(REPLACE "\r\n" "\n" _dorva_text "${_dorva_text}")
    file(WRITE "${_dorva_patched}/${_dorva_patched_file}" "${_dorva_text}")
    find_program(DORVA_PATCH_TOOL patch REQUIRED)
    execute_process(
        COMMAND "${DORVA_PATCH_TOOL}" --forward --batch -p1 -i "${_dorva_patch}"
        WORKING_DIRECTORY "${_dorva_patched}"
        RESULT_VARIABLE _dorva_patch_result
        OUTPUT_VARIABLE _dorva_patch_output
        ERROR_VARIABLE _dorva_patch_output)
    if(NOT _dorva_patch_result EQUAL 0)
        message(FATAL_ERROR "JUCE web view patch does not apply to ${_dorva_module_src}:\n${_dorva_patch_output}")
    endif()
    file(TOUCH "${_dorva_stamp}")
endif()

# juce_gui_extra's one compiled source, taken from the patched copy; its headers are unchanged.
get_target_property(_dorva_sources juce_gui_extra INTERFACE_SOURCES)
list(TRANSFORM _dorva_sources REPLACE "^${_dorva_module_src}/" "${_dorva_patched}/")
set_property(TARGET juce_gui_extra PROPERTY INTERFACE_SOURCES ${_dorva_sources})
