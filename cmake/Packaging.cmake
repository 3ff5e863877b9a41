# The Debian package (scripts/package runs CPack): the program, its desktop entry and icons, the
# AppStream metainfo and the manual page. The developer programs (demo, tools, tests) have no install
# rules, so none of them ships.

include(GNUInstallDirs)
set(DORVA_APP_ID example.brenna.DorvaStudio)

# `install` and CPack build nothing themselves: scripts/package builds exactly what ships first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS DorvaStudio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${DORVA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${DORVA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon in every size of the icon theme, drawn by the artwork generator during the build.
set(DORVA_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(DORVA_ICON_FILES)
foreach(size 16 22 24 32 48 64 128 256 512)
    list(APPEND DORVA_ICON_FILES ${DORVA_ICON_DIR}/${size}x${size}/apps/${DORVA_APP_ID}.png)
endforeach()
add_custom_command(
    OUTPUT ${DORVA_ICON_FILES}
    COMMAND dorva-artwork --icons ${DORVA_ICON_DIR} ${DORVA_APP_ID}
    DEPENDS dorva-artwork
    COMMENT "Drawing the program's icons"
    VERBATIM)
add_custom_target(dorva_icons ALL DEPENDS ${DORVA_ICON_FILES})
install(DIRECTORY ${DORVA_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The manual page, compressed as Debian installs them.
set(DORVA_MAN_PAGE ${CMAKE_BINARY_DIR}/man/DorvaStudio.1.gz)
add_custom_command(
    OUTPUT ${DORVA_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/DorvaStudio.1 ${CMAKE_BINARY_DIR}/man/DorvaStudio.1
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/DorvaStudio.1
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/DorvaStudio.1
    COMMENT "Compressing the manual page"
    VERBATIM)
add_custom_target(dorva_man_page ALL DEPENDS ${DORVA_MAN_PAGE})
install(FILES ${DORVA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# JUCE opens GTK and WebKit (the Help and web-site tabs) and libcurl (downloads) with dlopen under
# their development names (libgtk-3.so, libwebkit2gtk-4.0.so, libcurl.so), which only the -dev
# packages provide. The package carries those names as relative links to the run-time libraries in a folder of its own, and the program looks
# there first: its run path is that folder, relative to the program. (Relative links also keep CPack
# from counting the libraries into the package's installed size.)
set(DORVA_PRIVATE_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/dorva-studio)
set(DORVA_SYSTEM_LIB_DIR /usr/lib)
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(DORVA_SYSTEM_LIB_DIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
file(RELATIVE_PATH DORVA_LINKS_TO_SYSTEM /usr/${DORVA_PRIVATE_LIB_DIR} ${DORVA_SYSTEM_LIB_DIR})
set(DORVA_LIB_LINKS_DIR ${CMAKE_BINARY_DIR}/lib-links)
file(MAKE_DIRECTORY ${DORVA_LIB_LINKS_DIR})
foreach(link libgtk-3.so:libgtk-3.so.0 libwebkit2gtk-4.0.so:libwebkit2gtk-4.0.so.37 libcurl.so:libcurl-gnutls.so.4)
    string(REPLACE ":" ";" link "${link}")
    list(GET link 0 name)
    list(GET link 1 target)
    file(CREATE_LINK ${DORVA_LINKS_TO_SYSTEM}/${target} ${DORVA_LIB_LINKS_DIR}/${name} SYMBOLIC)
    install(FILES ${DORVA_LIB_LINKS_DIR}/${name} DESTINATION ${DORVA_PRIVATE_LIB_DIR})
endforeach()
file(RELATIVE_PATH DORVA_BIN_TO_LINKS /usr/${CMAKE_INSTALL_BINDIR} /usr/${DORVA_PRIVATE_LIB_DIR})
set_target_properties(DorvaStudio PROPERTIES INSTALL_RPATH "$ORIGIN/${DORVA_BIN_TO_LINKS}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorva-studio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brenna")
set(CPACK_PACKAGE_CONTACT "Brenna <support@brenna.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration and firmware updates for Dorva MIDI keyboards")
set(CPACK_PACKAGE_DESCRIPTION
    "Dorva Studio edits the settings stored inside a Dorva MIDI keyboard controller\n\
(velocity and aftertouch curves, the MIDI message of every key, button and pedal,\n\
sensitivity, timings and Bluetooth options), saves and loads presets, keeps\n\
automatic backups and updates the keyboard's firmware. Presets can also be\n\
saved and loaded from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.brenna.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded with dlopen, so dpkg-shlibdeps cannot see them: the X11 libraries of the window, the web
# view's GTK and WebKit, and libcurl.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxrender1, libxrandr2, libxinerama1, libxcursor1, libgtk-3-0, libwebkit2gtk-4.0-37, libcurl3-gnutls")
# The program draws its text in its built-in face; the web pages ask for Liberation Sans by name.
# Links open in the desktop's browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, xdg-utils")
include(CPack)

# The package unpacked into a temporary root, and the program run from there.
if(DORVA_BUILD_TESTS AND NOT DORVA_SANITIZE)
    add_test(NAME package_installs
        COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/package-check.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/package-check)
    set_tests_properties(package_installs PROPERTIES TIMEOUT 300)
endif()
