# Desktop integration (menu entry, icons, AppStream metadata), the manual pages and the Debian
# package that `cpack -G DEB` makes from the install tree.

set(PELMORA_APP_ID org.pelmora.Pelmora)
set(PELMORA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PELMORA_GENERATED_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)

if(PELMORA_BUILD_GUI)
    install(FILES ${PELMORA_PACKAGING_DIR}/${PELMORA_APP_ID}.desktop
            DESTINATION share/applications)
    install(FILES ${PELMORA_PACKAGING_DIR}/icons/${PELMORA_APP_ID}.svg
            DESTINATION share/icons/hicolor/scalable/apps)
    foreach(size 48 128 256)
        install(FILES ${PELMORA_PACKAGING_DIR}/icons/${PELMORA_APP_ID}-${size}.png
                DESTINATION share/icons/hicolor/${size}x${size}/apps
                RENAME ${PELMORA_APP_ID}.png)
    endforeach()
    configure_file(${PELMORA_PACKAGING_DIR}/${PELMORA_APP_ID}.metainfo.xml.in
                   ${PELMORA_GENERATED_PACKAGING_DIR}/${PELMORA_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${PELMORA_GENERATED_PACKAGING_DIR}/${PELMORA_APP_ID}.metainfo.xml
            DESTINATION share/metainfo)
    set(PELMORA_MANUAL_PAGES pelmora-cli pelmora)
else()
    set(PELMORA_MANUAL_PAGES pelmora-cli)
endif()

# Manual pages and the change log are installed compressed, as Debian expects (gzip -n: no
# name or time stamp, so the same text always gives the same bytes). Without gzip they are
# installed as they are.
find_program(PELMORA_GZIP gzip)
set(pelmora_compressed_files)
function(pelmora_compressed source out_var)
    if(PELMORA_GZIP)
        get_filename_component(name ${source} NAME)
        add_custom_command(
            OUTPUT ${source}.gz
            COMMAND ${PELMORA_GZIP} -9 -n -f -k ${source}
            DEPENDS ${source}
            COMMENT "Compressing ${name}"
            VERBATIM)
        set(${out_var} ${source}.gz PARENT_SCOPE)
        set(pelmora_compressed_files ${pelmora_compressed_files} ${source}.gz PARENT_SCOPE)
    else()
        set(${out_var} ${source} PARENT_SCOPE)
    endif()
endfunction()

foreach(page IN LISTS PELMORA_MANUAL_PAGES)
    configure_file(${PELMORA_PACKAGING_DIR}/${page}.1.in ${PELMORA_GENERATED_PACKAGING_DIR}/${page}.1
                   @ONLY)
    pelmora_compressed(${PELMORA_GENERATED_PACKAGING_DIR}/${page}.1 manual_page)
    install(FILES ${manual_page} DESTINATION share/man/man1)
endforeach()

execute_process(COMMAND date -u -R -d "${PELMORA_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE PELMORA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PELMORA_PACKAGING_DIR}/changelog.in ${PELMORA_GENERATED_PACKAGING_DIR}/changelog
               @ONLY)
pelmora_compressed(${PELMORA_GENERATED_PACKAGING_DIR}/changelog changelog)
install(FILES ${changelog} ${PELMORA_PACKAGING_DIR}/copyright DESTINATION share/doc/pelmora)
add_custom_target(pelmora_compressed_files ALL DEPENDS ${pelmora_compressed_files})

# The Debian package. Its dependencies come from the libraries the programs link
# (dpkg-shlibdeps); the toolkit's platform plugins and the fonts the charts ask for are not
# linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VENDOR "Pelmora developers")
set(CPACK_PACKAGE_CONTACT "Pelmora developers <maintainers@pelmora.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "educational household-finance simulator")
# The long description, wrapped for the package managers that show it as it is.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pelmora steps one person or a couple from today through retirement, year"
    "by year: wages, Social Security, pensions, annuities, 401(k) and other"
    "pre- and after-tax holdings, dated expenses, federal and state income"
    "tax, required minimum distributions, withdrawal rules and rebalancing,"
    "along expected, Monte Carlo or historical market paths. It shows the"
    "outcome as charts, a summary, CSV files and a what-if explorer, and its"
    "command-line program pelmora-cli runs the same simulations without a"
    "display. It is meant for learning how saving, spending, taxes and"
    "markets interact; it is not financial advice.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(PELMORA_BUILD_GUI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, xdg-utils")
endif()
include(CPack)
