# The JUCE modules are compiled once into one static library that the program, the tools and the
# tests all link. JUCE's module targets are interface libraries that add their sources to whoever
# links them, so they are linked privately here and their settings re-exported as usage requirements.

include(${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)

# JUCE opens GTK and WebKit with dlopen (the Help and web-site tabs): their headers are needed to
# compile the web view, their libraries are not linked. (Linked, they also gave the linker a second
# source for two std::string functions that WebKit's JavaScript library exports, and the demo
# loaded that library, ICU and GLib, 25 libraries, at every start.)
add_library(dorva_browser_headers INTERFACE)
target_include_directories(dorva_browser_headers SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(dorva_browser_headers INTERFACE
    $<TARGET_PROPERTY:juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS,INTERFACE_COMPILE_OPTIONS>)

add_library(dorva_juce STATIC)

target_link_libraries(dorva_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
    PUBLIC
        dorva_browser_headers
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::juce_recommended_config_flags)

# libcurl is opened with dlopen at the first download (JUCE_LOAD_CURL_SYMBOLS_LAZILY), not linked:
# with its TLS, Kerberos and LDAP libraries it is 28 more libraries to map and relocate, about half
# of the program's start-up CPU before main, and the window needs none of it. JUCE looks for
# libcurl.so first (the package carries that name as a link, see Packaging.cmake).
target_compile_definitions(dorva_juce
    PUBLIC
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        # Debug builds of JUCE print its version on the standard error before main; the programs'
        # standard error carries only their own words (the sanitizer build runs the same checks).
        JUCE_DISABLE_JUCE_VERSION_PRINTING=1
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Consumers include the module headers with the same definitions; JUCE's headers are treated as
# system headers so that the project's -Werror applies to project code only.
target_compile_definitions(dorva_juce INTERFACE
    $<TARGET_PROPERTY:dorva_juce,COMPILE_DEFINITIONS>)
target_include_directories(dorva_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:dorva_juce,INCLUDE_DIRECTORIES>)

# Under the sanitizers libcurl is also linked, so that it stays mapped until the leak check at exit:
# JUCE closes the library it opened when the program ends, and the TLS library's global allocations
# would then be reported as leaks from an unknown module.
if(DORVA_SANITIZE)
    target_link_libraries(dorva_juce PUBLIC "-Wl,--push-state,--no-as-needed" curl "-Wl,--pop-state")
    # JUCE at -O1 (after the recommended flags, so it wins), like the project's code here.
    add_library(dorva_juce_optimised INTERFACE)
    target_compile_options(dorva_juce_optimised INTERFACE -O1)
    target_link_libraries(dorva_juce PRIVATE dorva_juce_optimised)
    # The modules that take outside bytes (juce_core: strings, files, memory blocks, XML;
    # juce_audio_basics: MIDI messages) are compiled with AddressSanitizer, so that a memory fault
    # inside JUCE shows up too, in the tests and under the fuzzers. Not with
    # UndefinedBehaviorSanitizer: JUCE 7.0.5 copies empty memory blocks with memcpy from a null
    # pointer (juce_MemoryBlock.cpp), harmless and reported in every test that copies one. The
    # message loop, value trees, drawing, window and device modules are not instrumented: no fuzz
    # target reaches them, and instrumented they were most of this library's compile
    # (juce_gui_basics alone: 96 s of CPU instrumented, a third of that without).
    target_compile_options(dorva_juce PRIVATE -fsanitize=address -fno-omit-frame-pointer)
    # Every program that links the library needs the sanitizers' run-time.
    target_link_options(dorva_juce INTERFACE -fsanitize=address,undefined)
    # Those uninstrumented modules are the release build's own objects when DORVA_JUCE_OBJECTS_FROM
    # names that build's folder (scripts/configure does): compiled here they came out the same, for
    # 100 s of CPU. Both builds then compile JUCE alike (the same compiler, build type and definitions);
    # the release build's JUCE library is brought up to date first.
    set(DORVA_JUCE_OBJECTS_FROM "" CACHE PATH
        "Release build folder whose uninstrumented JUCE objects the sanitizer build links")
    if(DORVA_JUCE_OBJECTS_FROM)
        set(from ${DORVA_JUCE_OBJECTS_FROM})
        if(NOT EXISTS ${from}/CMakeCache.txt)
            message(FATAL_ERROR "DORVA_JUCE_OBJECTS_FROM: ${from} is not a configured build (scripts/configure release)")
        endif()
        load_cache(${from} READ_WITH_PREFIX from_ CMAKE_CXX_COMPILER CMAKE_BUILD_TYPE)
        # A folder configured again through its preset holds the compiler as the preset names it
        # ("clang++"), this run has it as a path: both are compared as the file they come to.
        set(from_compiler ${from_CMAKE_CXX_COMPILER})
        if(NOT IS_ABSOLUTE "${from_compiler}")
            find_program(from_compiler_path ${from_compiler} NO_CACHE)
            set(from_compiler ${from_compiler_path})
        endif()
        file(REAL_PATH "${from_compiler}" from_compiler)
        file(REAL_PATH "${CMAKE_CXX_COMPILER}" this_compiler)
        if(NOT from_compiler STREQUAL this_compiler OR NOT from_CMAKE_BUILD_TYPE STREQUAL CMAKE_BUILD_TYPE)
            message(FATAL_ERROR "DORVA_JUCE_OBJECTS_FROM: ${from} is a ${from_CMAKE_BUILD_TYPE} build with "
                                "${from_CMAKE_CXX_COMPILER}; this one is ${CMAKE_BUILD_TYPE} with ${CMAKE_CXX_COMPILER}")
        endif()
        set(shared_objects)
    endif()
    # A module's file is taken from where it is compiled: the patched copy in the build tree for the
    # patched modules (cmake/JucePatches.cmake), the installed module for the rest.
    foreach(module juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra juce_audio_devices)
        get_target_property(module_sources ${module} INTERFACE_SOURCES)
        list(FILTER module_sources INCLUDE REGEX "/${module}\\.cpp$")
        if(NOT module_sources)
            message(FATAL_ERROR "No ${module}.cpp among the sources of ${module}")
        endif()
        if(NOT DORVA_JUCE_OBJECTS_FROM)
            set_source_files_properties(${module_sources} PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
            continue()
        endif()
        foreach(source IN LISTS module_sources)
            # Where CMake puts a source's object: under the build folder by its path in the build
            # tree, or by its whole path for a file outside both trees.
            string(FIND "${source}" "${CMAKE_BINARY_DIR}/" in_build)
            if(in_build EQUAL 0)
                file(RELATIVE_PATH object_path ${CMAKE_BINARY_DIR} ${source})
            else()
                string(REGEX REPLACE "^/" "" object_path "${source}")
            endif()
            set(object ${from}/CMakeFiles/dorva_juce.dir/${object_path}.o)
            set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
            set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
            target_sources(dorva_juce PRIVATE ${object})
            list(APPEND shared_objects ${object})
        endforeach()
    endforeach()
    if(DORVA_JUCE_OBJECTS_FROM)
        add_custom_target(dorva_juce_release_objects
            COMMAND ${CMAKE_COMMAND} --build ${from} --target dorva_juce
            BYPRODUCTS ${shared_objects}
            COMMENT "Bringing the release build's JUCE library up to date"
            VERBATIM)
        add_dependencies(dorva_juce dorva_juce_release_objects)
    endif()
endif()

# Comes after JUCE's recommended flags (which add -g to Debug), so that it wins.
if(DORVA_DEBUG_INFO STREQUAL "lines")
    add_library(dorva_juce_line_info INTERFACE)
    target_compile_options(dorva_juce_line_info INTERFACE -g1)
    target_link_libraries(dorva_juce PRIVATE dorva_juce_line_info)
endif()

find_package(Threads REQUIRED)
target_link_libraries(dorva_juce PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
set_target_properties(dorva_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
