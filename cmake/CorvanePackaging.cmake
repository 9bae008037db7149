# What a user's installation holds, and the packages that carry it: a Debian package through
# CPack (target "package") on Linux, an NSIS installer (target "corvane_installer") in the
# Windows cross-build. Both take the version from project() in the top CMakeLists.txt.
# tools/package.sh builds both.

set(CORVANE_PACKAGE_CONTACT "Corvane DSP <support@corvane-dsp.com>" CACHE STRING
    "Maintainer of the packages, as \"Name <address>\"")
set(CORVANE_HOMEPAGE "https://www.corvane-dsp.com")
set(packaging_dir "${CMAKE_BINARY_DIR}/packaging")
set(vst3_bundle_name "Corvane Reverb.vst3")

if(WIN32)
    set(vst3_destination "VST3")
    set(tools_destination ".")
    set(doc_destination ".")
    set(CORVANE_GPL_TEXT_LOCATION "The complete text of the GNU General Public License version 3 is in\n LICENSE.txt beside this file.")
else()
    set(vst3_destination "lib/vst3")
    set(tools_destination "bin")
    set(doc_destination "share/doc/corvane-reverb")
    set(CORVANE_GPL_TEXT_LOCATION "On Debian systems, the complete text of the GNU General Public License\n version 3 can be found in \"/usr/share/common-licenses/GPL-3\".")
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The machine-readable copyright file: the product, JUCE as Debian ships it, the font, and
# whatever else a build compiles in.
function(corvane_indent_license_text file out_var)
    file(STRINGS "${file}" lines ENCODING UTF-8)
    set(text "")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" stripped)
        if(stripped STREQUAL "")
            string(APPEND text " .\n")
        else()
            string(APPEND text " ${line}\n")
        endif()
    endforeach()
    string(REGEX REPLACE "\n$" "" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

corvane_indent_license_text("${PROJECT_SOURCE_DIR}/resources/ArchivoNarrowBold-OFL.txt" CORVANE_OFL_TEXT)
set(CORVANE_EXTRA_COPYRIGHT "")
if(TARGET CorvaneReverb_LV2)
    string(APPEND CORVANE_EXTRA_COPYRIGHT "
Files: juce/modules/juce_audio_processors/format_types/LV2_SDK/*
Copyright: 2006-2022, Steve Harris, David Robillard <d@drobilla.net>
License: ISC
Comment: Compiled into the LV2 bundle.
")
endif()
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in" "${packaging_dir}/copyright" @ONLY)

if(NOT WIN32)
    # A native package's changelog, dated by SOURCE_DATE_EPOCH when it is set (string(TIMESTAMP)
    # reads it) and compressed without a time stamp, so that two builds give the same file.
    string(TIMESTAMP CORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in" "${packaging_dir}/changelog" @ONLY)
    execute_process(COMMAND gzip -9nf "${packaging_dir}/changelog" COMMAND_ERROR_IS_FATAL ANY)
endif()

# The installation.
# Installed binaries (a glob under the installation prefix) stripped of symbols and of the
# compiler's notes as Debian's tools strip them.
function(corvane_strip_installed binaries_glob)
    install(CODE "
        file(GLOB_RECURSE binaries LIST_DIRECTORIES false
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${binaries_glob}\")
        foreach(binary IN LISTS binaries)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                --remove-section=.note \"\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()")
endfunction()

# A plug-in bundle, its binaries stripped (the build keeps their symbols).
function(corvane_install_bundle bundle destination binaries_glob)
    install(DIRECTORY "${bundle}" DESTINATION "${destination}"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    corvane_strip_installed("${destination}/${binaries_glob}")
endfunction()

corvane_install_bundle("${CORVANE_VST3_BUNDLE}" "${vst3_destination}" "${vst3_bundle_name}/Contents/*/*")
if(TARGET CorvaneReverb_LV2 AND NOT WIN32)
    corvane_install_bundle("$<TARGET_FILE_DIR:CorvaneReverb_LV2>" "lib/lv2" "*.lv2/*.so")
endif()
if(CORVANE_BUILD_TOOLS)
    install(TARGETS corvane-render corvane-decay RUNTIME DESTINATION "${tools_destination}")
    foreach(tool corvane-render corvane-decay)
        corvane_strip_installed("${tools_destination}/$<TARGET_FILE_NAME:${tool}>")
    endforeach()
endif()
if(WIN32)
    # Windows line ends, for the installer's licence page and Notepad.
    configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${packaging_dir}/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)
    configure_file("${packaging_dir}/copyright" "${packaging_dir}/Copyright.txt" @ONLY NEWLINE_STYLE CRLF)
    install(FILES "${packaging_dir}/LICENSE.txt" "${packaging_dir}/Copyright.txt" DESTINATION "${doc_destination}")
else()
    install(FILES "${packaging_dir}/copyright" "${packaging_dir}/changelog.gz" DESTINATION "${doc_destination}")
endif()

# Manual pages: every page a build adds to the global property CORVANE_MAN_PAGES (a section 1
# file such as corvane-render.1) is installed compressed without a time stamp.
get_property(man_pages GLOBAL PROPERTY CORVANE_MAN_PAGES)
if(man_pages AND NOT WIN32)
    foreach(page IN LISTS man_pages)
        get_filename_component(page_name "${page}" NAME)
        install(CODE "
            set(man_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/man/man1\")
            file(MAKE_DIRECTORY \"\${man_dir}\")
            message(STATUS \"Installing: \${man_dir}/${page_name}.gz\")
            execute_process(COMMAND gzip -9nc \"${page}\" OUTPUT_FILE \"\${man_dir}/${page_name}.gz\" COMMAND_ERROR_IS_FATAL ANY)
            file(CHMOD \"\${man_dir}/${page_name}.gz\" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
    endforeach()
endif()

if(WIN32)
    # The installer, from a staged installation. makensis runs on the build machine.
    find_program(CORVANE_MAKENSIS makensis)
    if(CORVANE_MAKENSIS)
        set(stage "${packaging_dir}/stage")
        set(installer "${CMAKE_BINARY_DIR}/Corvane-Reverb-${PROJECT_VERSION}-win64-setup.exe")
        # The codecs, the C++ run-time and the threads library are linked in statically: their
        # notices, as Debian ships them, go beside the product's.
        set(notices "Libraries compiled into the Windows build of Corvane Reverb, with their copyright\nnotices as the Debian packages they were built from state them.\n")
        foreach(package libpng16-16 libjpeg62-turbo mingw-w64-common gcc-mingw-w64-x86-64-posix-runtime)
            set(copyright "/usr/share/doc/${package}/copyright")
            if(EXISTS "${copyright}")
                file(READ "${copyright}" text)
                string(APPEND notices "\n==== ${package} ====\n\n${text}")
            endif()
        endforeach()
        file(CONFIGURE OUTPUT "${packaging_dir}/Third-party notices.txt" CONTENT "${notices}" @ONLY NEWLINE_STYLE CRLF)
        install(FILES "${packaging_dir}/Third-party notices.txt" DESTINATION "${doc_destination}")
        add_custom_command(OUTPUT "${installer}"
            COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}"
            COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --prefix "${stage}" --strip
            COMMAND "${CORVANE_MAKENSIS}" -V2 -NOCD
                "-DVERSION=${PROJECT_VERSION}" "-DSTAGE=${stage}" "-DOUTFILE=${installer}"
                "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi"
            DEPENDS CorvaneReverb_VST3 corvane-render corvane-decay
                "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi" "${PROJECT_SOURCE_DIR}/LICENSE"
            WORKING_DIRECTORY "${packaging_dir}"
            VERBATIM)
        add_custom_target(corvane_installer DEPENDS "${installer}")
    endif()
    return()
endif()

# lintian's accepted tags, each with its reason, shipped where lintian reads them.
set(overrides "")
foreach(tool corvane-render corvane-decay)
    if(NOT "${man_pages}" MATCHES "${tool}\\.1")
        string(APPEND overrides "# This build made no manual page for ${tool}; \"${tool} --help\" is its manual.\n"
            "no-manual-page [usr/bin/${tool}]\n")
    endif()
endforeach()
if(overrides)
    file(WRITE "${packaging_dir}/lintian-overrides" "${overrides}")
    install(FILES "${packaging_dir}/lintian-overrides" DESTINATION share/lintian/overrides RENAME corvane-reverb)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane-reverb)
set(CPACK_PACKAGE_VENDOR "Corvane DSP")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${CORVANE_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CORVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "stereo reverb plug-in (VST3) with spring, plate, hall and room
Corvane Reverb is a stereo reverb effect for digital audio workstations,
with four reverb engines of its own: a dispersive spring, a plate tank,
a feedback-delay hall with early reflections and a convolution room.
It has 24 automatable parameters, twelve factory presets, user presets
and a photographic faceplate editor.

The package holds the VST3 plug-in and two command-line tools:
corvane-render renders audio files through the plug-in, and
corvane-decay reports the decay times of an impulse response.")
include(CPack)
