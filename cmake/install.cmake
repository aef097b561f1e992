# What is installed beside the programs, and the Debian package of it all:
# the manual pages and the bash completion, written from the table of options
# by install_texts; examples/; the page, when ./build-web has built it. The
# pages name where the examples and the page are, so they are written again
# at install time for the prefix installed to (--prefix, the package's /usr).
include(GNUInstallDirs)
set(TREE_MANUAL_DATE 2027-01-02)  # the date the manual pages carry
set(TREE_PAGE_DIR ${PROJECT_SOURCE_DIR}/build-wasm/site CACHE PATH "The built page that is installed when it is there")
set(tree_programs treebuild treeedit baltree)
set(tree_data_dir ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
set(tree_examples_dir ${CMAKE_INSTALL_DOCDIR}/examples)

file(GLOB install_texts_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/posix/build_time/*.cpp)
add_executable(install_texts ${install_texts_sources})
target_link_libraries(install_texts PRIVATE posix)

# The words a page's template leaves to the build, for a prefix.
function(tree_manual_words out prefix)
  set(${out} DATE=${TREE_MANUAL_DATE} VERSION=${TREE_VERSION} EXAMPLES=${prefix}/${tree_examples_dir}
      PAGE=${prefix}/${tree_data_dir}/page/index.html PARENT_SCOPE)
endfunction()

set(texts_dir ${PROJECT_BINARY_DIR}/texts)
tree_manual_words(build_words ${CMAKE_INSTALL_PREFIX})
set(texts)
foreach(program ${tree_programs})
  set(template ${PROJECT_SOURCE_DIR}/man/${program}.1.in)
  add_custom_command(OUTPUT ${texts_dir}/${program}.1
    COMMAND install_texts manual ${program} ${template} ${texts_dir}/${program}.1 ${build_words}
    DEPENDS install_texts ${template} VERBATIM)
  add_custom_command(OUTPUT ${texts_dir}/${program}.bash
    COMMAND install_texts completion ${program} ${texts_dir}/${program}.bash
    DEPENDS install_texts VERBATIM)
  list(APPEND texts ${texts_dir}/${program}.1 ${texts_dir}/${program}.bash)
  install(FILES ${texts_dir}/${program}.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
endforeach()
add_custom_target(install_texts_written ALL DEPENDS ${texts})

# The pages again for the prefix of this install, compressed as Debian has them.
install(CODE "
  foreach(program ${tree_programs})
    set(words DATE=${TREE_MANUAL_DATE} VERSION=${TREE_VERSION}
        EXAMPLES=\${CMAKE_INSTALL_PREFIX}/${tree_examples_dir}
        PAGE=\${CMAKE_INSTALL_PREFIX}/${tree_data_dir}/page/index.html)
    set(page ${texts_dir}/installed/\${program}.1)
    file(MAKE_DIRECTORY ${texts_dir}/installed)
    execute_process(COMMAND $<TARGET_FILE:install_texts> manual \${program}
                            ${PROJECT_SOURCE_DIR}/man/\${program}.1.in \${page} \${words} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND gzip -9nf \${page} COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL DESTINATION \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1 TYPE FILE FILES \${page}.gz)
  endforeach()")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${tree_examples_dir})
if(EXISTS ${TREE_PAGE_DIR}/index.html)
  install(DIRECTORY ${TREE_PAGE_DIR}/ DESTINATION ${tree_data_dir}/page)
  message(STATUS "install: the page from ${TREE_PAGE_DIR} goes in too")
else()
  message(STATUS "install: the page left out, not built (./build-web builds it)")
endif()

# cpack -G DEB in the build folder: treeprograms_VERSION_ARCH.deb.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "treeprograms maintainers <maintainers@treeprograms.example.org>" CACHE STRING
    "The package's maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "binary search trees drawn as boxes on a PC-style text screen")
# The summary is the description's first line; cpack indents the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Three small programs for a terminal that show how a binary search tree of
short text keys grows and changes: treebuild inserts keys into a plain search
tree, treeedit inserts and deletes 2-character keys, baltree keeps its tree
height-balanced with single and double rotations. Each draws the whole tree
after every line as framed coloured boxes on an 80x25 text screen.

Piped keys play a session at a pace a class can follow (--delay), print every
step as text (--frames) or say what each step did (--explain). The same
programs in a web page are included when it was built.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# What Debian asks of every package: its copyright and its changes.
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/changelog.in ${texts_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${texts_dir}/changelog.gz
  COMMAND gzip -9nc ${texts_dir}/changelog > ${texts_dir}/changelog.gz
  DEPENDS ${texts_dir}/changelog VERBATIM)
add_custom_target(changelog_compressed ALL DEPENDS ${texts_dir}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright ${texts_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
