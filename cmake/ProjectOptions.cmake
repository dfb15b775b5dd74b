# Warnings and build options live on INTERFACE targets that every Pelmora target links PRIVATE.

add_library(pelmora_warnings INTERFACE)
target_compile_options(pelmora_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    $<$<BOOL:${PELMORA_WARNINGS_AS_ERRORS}>:-Werror>)

add_library(pelmora_options INTERFACE)
if(PELMORA_SANITIZE)
    target_compile_options(pelmora_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(pelmora_options INTERFACE -fsanitize=address,undefined)
endif()
