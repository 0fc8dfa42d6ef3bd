# The install rules and the Debian package made from them: every program
# that this build makes, its man page (compressed, as Debian keeps them),
# the language reference, the examples, the copyright file and the
# changelog, the shell completions and the Vim, Neovim and Emacs files,
# which editors/generate.py makes from the language's facts.
#
#   export DEB_BUILD_MAINT_OPTIONS=hardening=+all
#   CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
#   LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
#   cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DASSEMBLE_STATIC=OFF -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-deb -j && (cd build-deb && cpack -G DEB)
#
# The package's programs are linked dynamically: Debian forbids static
# programs, and the package's dependencies are computed from the
# libraries they load.
include(GNUInstallDirs)
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(package_build_dir ${PROJECT_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${package_build_dir})

# gzip -n: no name or time stamp, so that the same sources give the same
# bytes. A man page's title line names the version of this build, the
# project's one version string.
function(install_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(compressed ${package_build_dir}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${package_build_dir}/${name}.versioned -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/package/title_version.cmake
    COMMAND gzip -9nc ${package_build_dir}/${name}.versioned > ${compressed}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/package/title_version.cmake
    COMMENT "Compressing ${name}")
  add_custom_target(compress_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

set(package_programs)
foreach(program assemble disassemble assemble-lsp assemble-format)
  if(TARGET ${program})
    list(APPEND package_programs ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(EXISTS ${PROJECT_SOURCE_DIR}/man/${program}.1)
      install_compressed(${PROJECT_SOURCE_DIR}/man/${program}.1 ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endif()
endforeach()

install(FILES docs/language.md DESTINATION ${package_doc_dir})
install(FILES package/copyright DESTINATION ${package_doc_dir})
file(GLOB example_sources ${PROJECT_SOURCE_DIR}/examples/*.s)
install(FILES ${example_sources} DESTINATION ${package_doc_dir}/examples)
configure_file(package/changelog.in ${package_build_dir}/changelog @ONLY)
install_compressed(${package_build_dir}/changelog ${package_doc_dir})

# Completions and editor files, made from the language's facts.
find_package(Python3 COMPONENTS Interpreter)
if(TARGET language_facts_json AND Python3_FOUND)
  set(editors_dir ${PROJECT_BINARY_DIR}/editors)
  file(GLOB_RECURSE editor_templates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/editors/*.in)
  set(editor_files
    vim/ftdetect/assemble.vim vim/syntax/assemble.vim vim/compiler/assemble.vim vim/ftplugin/assemble.vim
    nvim/ftplugin/assemble.lua emacs/assemble-mode.el emacs/50assemble-mode.el)
  # The facts list every program this build makes.
  set(completion_programs ${package_programs})
  foreach(program ${completion_programs})
    list(APPEND editor_files bash/${program} zsh/_${program} fish/${program}.fish)
  endforeach()
  list(TRANSFORM editor_files PREPEND ${editors_dir}/ OUTPUT_VARIABLE editor_outputs)
  add_custom_command(OUTPUT ${editor_outputs}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/editors/generate.py ${language_facts_json}
            ${PROJECT_SOURCE_DIR}/editors ${editors_dir}
    DEPENDS ${language_facts_json} ${PROJECT_SOURCE_DIR}/editors/generate.py ${editor_templates}
    COMMENT "Writing the completions and editor files")
  add_custom_target(editor_files ALL DEPENDS ${editor_outputs})

  foreach(program ${completion_programs})
    install(FILES ${editors_dir}/bash/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    install(FILES ${editors_dir}/zsh/_${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
    install(FILES ${editors_dir}/fish/${program}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  endforeach()
  # Vim reads vimfiles, Neovim its site folder; both take the same files.
  foreach(kind ftdetect syntax compiler ftplugin)
    install(FILES ${editors_dir}/vim/${kind}/assemble.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/${kind})
    install(FILES ${editors_dir}/vim/${kind}/assemble.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site/${kind})
  endforeach()
  install(FILES ${editors_dir}/nvim/ftplugin/assemble.lua DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site/ftplugin)
  install(FILES ${editors_dir}/emacs/assemble-mode.el DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp)
  # Debian's Emacs reads /etc/emacs/site-start.d; under another prefix the
  # file stays inside it.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(emacs_start_dir /etc/emacs/site-start.d)
  else()
    set(emacs_start_dir ${CMAKE_INSTALL_SYSCONFDIR}/emacs/site-start.d)
  endif()
  install(FILES ${editors_dir}/emacs/50assemble-mode.el DESTINATION ${emacs_start_dir})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "assemble developers <assemble@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "assembler and disassembler for a small 16-bit machine")
# The extended description, after the summary: CPack indents each line
# and writes an empty one as Debian's " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "assemble reads a source for a 16-bit word-addressed machine with sixteen
registers and eight instructions and writes its memory image, in its own
hexadecimal text or in the formats of logic simulators, Verilog and FPGA
tools, with a listing and a symbol map on request. disassemble turns an
image back into source, and assemble-lsp is a language server for editors.

The package brings shell completions for bash, zsh and fish, Vim and
Neovim syntax, file type and compiler files (Neovim starts the language
server by itself) and an Emacs mode that registers the server with eglot.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/package/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
