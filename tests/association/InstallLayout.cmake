# Installs the build into a fresh prefix and checks that every file lands in
# its place: cmake -DBUILD=<build folder> -DPREFIX=<empty folder>
#   -DPROGRAMS=<programs built> -P InstallLayout.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(expected
  share/ostrel/Ostrel.hlp
  share/ostrel/OKBEditor.hlp
  share/doc/ostrel/examples/car.okb
  share/doc/ostrel/examples/car-protected.okb
  share/doc/ostrel/examples/car-cases.csv
  share/doc/ostrel/examples/computer.okb
  share/doc/ostrel/examples/houseplant-cases.csv
  share/man/ru/man1/okb.1
  share/man/ru/man1/Ostrel.1
  share/man/ru/man1/OKBEditor.1
  share/man/man1/okb.1
  share/bash-completion/completions/okb
  share/zsh/vendor-completions/_okb
  share/applications/io.github.ostrel.ostrel.desktop
  share/applications/io.github.ostrel.ostrel.editor.desktop
  share/mime/packages/io.github.ostrel.ostrel.xml
  share/metainfo/io.github.ostrel.ostrel.metainfo.xml
  share/icons/hicolor/scalable/apps/io.github.ostrel.ostrel.svg
  share/icons/hicolor/scalable/apps/io.github.ostrel.ostrel.editor.svg
  share/icons/hicolor/scalable/mimetypes/application-x-ostrel-knowledgebase.svg)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected
    share/icons/hicolor/${size}x${size}/apps/io.github.ostrel.ostrel.png
    share/icons/hicolor/${size}x${size}/apps/io.github.ostrel.ostrel.editor.png
    share/icons/hicolor/${size}x${size}/mimetypes/application-x-ostrel-knowledgebase.png)
endforeach()
foreach(program ${PROGRAMS})
  list(APPEND expected bin/${program})
  if(IS_SYMLINK ${PREFIX}/bin/${program})
    message(FATAL_ERROR "bin/${program} is a link, not the program")
  endif()
endforeach()
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "missing after installation: ${path}")
  endif()
endforeach()
# Nothing of the build's own (tests, fuzz replays, libraries) is installed.
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
foreach(path ${installed})
  if(NOT path IN_LIST expected AND NOT path MATCHES "^share/(doc/ostrel/examples|man/en|man/man1)/")
    message(FATAL_ERROR "installed but not expected: ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
