# The built pelmora-cli as a user runs it: it loads no widget toolkit, chart library or desktop
# bus library, draws a --png chart through its plugin, and names the plugin when it is missing.
#
#   cmake -DPROGRAM=<path of pelmora-cli> -DSCRATCH=<folder to replace> -P programWithoutToolkit.cmake

foreach(variable PROGRAM SCRATCH)
    if(NOT ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

# The libraries the loader maps when the program starts.
execute_process(COMMAND ldd ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE libraries
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT libraries MATCHES "libc\\.so")
    message(FATAL_ERROR "ldd ${PROGRAM} failed (${status}): ${errors}${libraries}")
endif()
string(TOLOWER "${libraries}" lower)
if(lower MATCHES "(libqt|qcustomplot|dbus)[^\n]*")
    message(FATAL_ERROR "pelmora-cli loads ${CMAKE_MATCH_0}; the whole list:\n${libraries}")
endif()

# A chart through the plugin: a PNG file of the figure's size.
set(image ${SCRATCH}/charts/portfolio.png)
execute_process(COMMAND ${PROGRAM} --run portfolio --png ${image} --size 320x200
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pelmora-cli --png ended with status ${status}: ${errors}")
endif()
if(NOT EXISTS ${image})
    message(FATAL_ERROR "pelmora-cli --png wrote no ${image}: ${out}")
endif()
# The signature and the IHDR chunk's width and height (320 × 200, big-endian).
file(READ ${image} head LIMIT 24 HEX)
if(NOT head MATCHES "^89504e470d0a1a0a0000000d4948445200000140000000c8$")
    message(FATAL_ERROR "${image} is not a 320x200 PNG image: ${head}")
endif()

# The same program without its plugin: each image command names the missing file and fails as a
# failed run does, before reading anything.
set(lonely ${SCRATCH}/prefix/bin/pelmora-cli)
file(COPY ${PROGRAM} DESTINATION ${SCRATCH}/prefix/bin)
foreach(command "--png;${SCRATCH}/chart.png" "sweep;--x;years:20:21:1;--png;${SCRATCH}/map.png"
                "report;--pdf;${SCRATCH}/report.pdf")
    execute_process(COMMAND ${lonely} ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE errors)
    if(NOT status EQUAL 1 OR NOT out STREQUAL ""
       OR NOT errors MATCHES "^error: [^\n]+ needs the chart plugin ${SCRATCH}/prefix/lib/[^\n]*pelmora_cli_charts\\.so, which is not installed\n$")
        message(FATAL_ERROR "pelmora-cli ${command} without its plugin ended with status "
                            "${status}: ${errors}${out}")
    endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
