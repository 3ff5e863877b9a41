# The user guide compiled into the program: resources/user-guide.html (written from README.md by
# scripts/user-guide) becomes dorva::userGuideHtml() (resources/UserGuide.h), linked into the panels
# layer (the Help tab).

set(DORVA_USER_GUIDE ${PROJECT_SOURCE_DIR}/resources/user-guide.html)
set(DORVA_USER_GUIDE_CPP ${CMAKE_BINARY_DIR}/embedded/UserGuide.cpp)
add_custom_command(
    OUTPUT ${DORVA_USER_GUIDE_CPP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/embedded
    COMMAND ${CMAKE_COMMAND} -DFILE=${DORVA_USER_GUIDE} -DOUTPUT=${DORVA_USER_GUIDE_CPP}
            -DHEADER=resources/UserGuide.h -DFUNCTION=userGuideHtml -P ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${DORVA_USER_GUIDE} ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding the user guide"
    VERBATIM)
add_library(dorva_user_guide STATIC ${DORVA_USER_GUIDE_CPP})
target_include_directories(dorva_user_guide PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(dorva_user_guide PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(dorva_panels PUBLIC dorva_user_guide)

if(DORVA_BUILD_TESTS)
    target_sources(dorva_tests PRIVATE tests/UserGuideTests.cpp)
    set_source_files_properties(tests/UserGuideTests.cpp PROPERTIES
        COMPILE_DEFINITIONS "DORVA_USER_GUIDE_FILE=\"${DORVA_USER_GUIDE}\"")
    # The page is README.md's users' part as it is now.
    add_test(NAME user_guide_is_current COMMAND ${PROJECT_SOURCE_DIR}/scripts/user-guide --check)
endif()
