# Settings shared by every target built from the project's own sources.
add_library(dorva_defaults INTERFACE)
target_compile_options(dorva_defaults INTERFACE -Wall -Wextra -Werror)
target_include_directories(dorva_defaults INTERFACE ${PROJECT_SOURCE_DIR})

if(DORVA_SANITIZE)
    target_compile_options(dorva_defaults INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(dorva_defaults INTERFACE -fsanitize=address,undefined)
endif()
