# Manual pages, installed gzip-compressed into share/man/man1 with the package.
#   kv_help2man(TARGET "what it is")  a program's page made by help2man from its --help
#   kv_manpage(FILE)                  a page written by hand (@PROJECT_VERSION@ filled in)
# Without help2man the made pages are left out, with a warning; the package test notices.
find_program(KV_HELP2MAN help2man)
find_program(KV_GZIP gzip)
set(KV_MAN_DIR ${CMAKE_BINARY_DIR}/man)

function(kv_install_manpage page)
    get_filename_component(name ${page} NAME)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${KV_GZIP} -9 -n -c ${page} > ${page}.gz
        DEPENDS ${page} VERBATIM)
    add_custom_target(man-${name} ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

function(kv_help2man target description)
    if(NOT KV_HELP2MAN OR NOT KV_GZIP)
        message(WARNING "help2man or gzip not found: no manual page for ${target}")
        return()
    endif()
    set(page ${KV_MAN_DIR}/${target}.1)
    # The program's own words: its --help is the page. No Texinfo manual to point to.
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_MAN_DIR}
        COMMAND ${KV_HELP2MAN} --no-info --no-discard-stderr --section=1
                "--version-string=${PROJECT_VERSION}" "--name=${description}"
                --output=${page} $<TARGET_FILE:${target}>
        DEPENDS ${target} VERBATIM)
    kv_install_manpage(${page})
endfunction()

function(kv_manpage file)
    if(NOT KV_GZIP)
        message(WARNING "gzip not found: no manual page ${file}")
        return()
    endif()
    get_filename_component(name ${file} NAME)
    configure_file(${file} ${KV_MAN_DIR}/${name} @ONLY)
    kv_install_manpage(${KV_MAN_DIR}/${name})
endfunction()
