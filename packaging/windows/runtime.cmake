# What the Windows programs need beside them: the DLLs of the libraries scripts/windows builds,
# MinGW's runtime, Qt's plugins for the screen and for reading icon.ico, and Qt's own Russian
# translation. Installed into the program's own folder, which is what the installer packs.
set(_runtime_dlls)
foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                    OUTPUT_VARIABLE _found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_found}" OR NOT EXISTS "${_found}")
        message(FATAL_ERROR "MinGW's ${_dll} was not found")
    endif()
    file(REAL_PATH "${_found}" _found)
    list(APPEND _runtime_dlls ${_found})
endforeach()
foreach(_dll Qt6Core Qt6Gui Qt6Widgets Qt6Network libcrypto-3-x64 libssl-3-x64 libcurl
             libsqlite3-0)
    list(APPEND _runtime_dlls ${MIRAVEL_WINDOWS_PREFIX}/bin/${_dll}.dll)
endforeach()

# The folders the tests' runner puts on Wine's DLL path, joined with ":".
set(_dirs ${MIRAVEL_WINDOWS_PREFIX}/bin)
foreach(_dll IN LISTS _runtime_dlls)
    get_filename_component(_dir ${_dll} DIRECTORY)
    list(APPEND _dirs ${_dir})
endforeach()
list(REMOVE_DUPLICATES _dirs)
list(JOIN _dirs ":" MIRAVEL_WINDOWS_DLL_DIRS)

install(FILES ${_runtime_dlls} DESTINATION .)
install(FILES ${MIRAVEL_WINDOWS_PREFIX}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${MIRAVEL_WINDOWS_PREFIX}/plugins/imageformats/qico.dll DESTINATION imageformats)
# The cross-built qtbase brings no translations; the translation files are the same on every
# system, so the host's (Debian's qt6-translations-l10n) go into "translations" beside the program,
# where it looks for them.
find_file(MIRAVEL_QTBASE_RU qtbase_ru.qm
          PATHS ${MIRAVEL_WINDOWS_PREFIX}/translations /usr/share/qt6/translations
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT MIRAVEL_QTBASE_RU)
    message(FATAL_ERROR "qtbase_ru.qm was not found: install qt6-translations-l10n")
endif()
install(FILES ${MIRAVEL_QTBASE_RU} DESTINATION translations)

# miravel-setup-<version>.exe: the installed files staged, then packed by NSIS.
find_program(MAKENSIS makensis)
if(MAKENSIS)
    set(_stage ${CMAKE_BINARY_DIR}/stage)
    set(_setup ${CMAKE_BINARY_DIR}/miravel-setup-${PROJECT_VERSION}.exe)
    add_custom_target(installer
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage}
        COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${_stage}
        COMMAND ${CMAKE_COMMAND} -DSTAGE=${_stage} -DOUT=${CMAKE_BINARY_DIR}/installed-files.nsh
                -P ${CMAKE_CURRENT_LIST_DIR}/uninstall-list.cmake
        COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${_stage}
                -DFILE_LIST=${CMAKE_BINARY_DIR}/installed-files.nsh -DOUTFILE=${_setup}
                ${CMAKE_CURRENT_LIST_DIR}/miravel.nsi
        DEPENDS miravel miravel-cli
        BYPRODUCTS ${_setup}
        COMMENT "Packing ${_setup}"
        VERBATIM)
endif()
