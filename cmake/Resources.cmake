# The resource folder holds the data that ships beside the program: dataFiles, exampleFiles,
# lessons, docs.
# In the build tree its folders link to the sources; an install copies them.

file(MAKE_DIRECTORY ${PELMORA_BUILD_RESOURCE_DIR})
foreach(folder dataFiles exampleFiles lessons)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${folder})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${PELMORA_BUILD_RESOURCE_DIR}/${folder}
             SYMBOLIC)
        # dataFiles/sources holds the raw inputs of the market tables, not needed at run time.
        install(DIRECTORY ${folder}/ DESTINATION ${PELMORA_RESOURCE_SUBDIR}/${folder}
                PATTERN sources EXCLUDE)
    endif()
endforeach()
