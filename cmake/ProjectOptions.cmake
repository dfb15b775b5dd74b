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

# Link-time optimisation of the core (GCC): the year loop calls from one engine's file into
# another's many times a simulated year, and optimising across those files when a program is
# linked saves about a seventh of a run's work. Only the core is compiled for it, so each program
# that links the core spends some seconds more on linking, and everything else builds as before.
if(PELMORA_LINK_TIME_OPTIMIZATION AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "PELMORA_LINK_TIME_OPTIMIZATION needs GCC")
endif()
