# Installs the build into a fresh prefix and checks that every file lands in
# its place: cmake -DBUILD=<build folder> -DPREFIX=<empty folder>
#   -DPROGRAMS=<programs built> -P InstallLayout.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(expected
  lib/ostrel/OKB.ico
  share/applications/org.example.Ostrel.desktop
  share/applications/org.example.OKBEditor.desktop
  share/mime/packages/org.example.Ostrel.xml
  share/metainfo/org.example.Ostrel.metainfo.xml
  share/icons/hicolor/scalable/apps/org.example.Ostrel.svg
  share/icons/hicolor/scalable/apps/org.example.OKBEditor.svg
  share/icons/hicolor/scalable/mimetypes/application-x-ostrel-knowledgebase.svg)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected
    share/icons/hicolor/${size}x${size}/apps/org.example.Ostrel.png
    share/icons/hicolor/${size}x${size}/apps/org.example.OKBEditor.png
    share/icons/hicolor/${size}x${size}/mimetypes/application-x-ostrel-knowledgebase.png)
endforeach()
foreach(program ${PROGRAMS})
  list(APPEND expected lib/ostrel/${program})
  if(NOT IS_SYMLINK ${PREFIX}/bin/${program})
    message(FATAL_ERROR "bin/${program} is not a link to the program")
  endif()
  file(READ_SYMLINK ${PREFIX}/bin/${program} target)
  if(NOT target STREQUAL "../lib/ostrel/${program}")
    message(FATAL_ERROR "bin/${program} points to ${target}")
  endif()
endforeach()
foreach(help Ostrel.hlp OKBEditor.hlp)
  if(EXISTS ${BUILD}/bin/${help})
    list(APPEND expected lib/ostrel/${help})
  endif()
endforeach()
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "missing after installation: ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
