# Warnings and build options live on INTERFACE targets that every Pelmora target links PRIVATE.

add_library(pelmora_warnings INTERFACE)
target_compile_options(pelmora_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    # clang (the fuzzing build) names the shadowing check differently.
    $<IF:$<CXX_COMPILER_ID:Clang>,-Wshadow-uncaptured-local,-Wshadow=local>
    $<$<BOOL:${PELMORA_WARNINGS_AS_ERRORS}>:-Werror>)

add_library(pelmora_options INTERFACE)
if(PELMORA_SANITIZE)
    target_compile_options(pelmora_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(pelmora_options INTERFACE -fsanitize=address,undefined)
endif()

# Fuzzing instruments every Pelmora target for coverage and runs it under both sanitizers.
if(PELMORA_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "PELMORA_BUILD_FUZZERS needs clang (use the \"fuzz\" preset)")
    endif()
    if(NOT PELMORA_SANITIZE)
        message(FATAL_ERROR "PELMORA_BUILD_FUZZERS needs PELMORA_SANITIZE")
    endif()
    target_compile_options(pelmora_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
