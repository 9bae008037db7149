# Small helpers shared by the per-folder CMakeLists.

set(CORVANE_WARNING_FLAGS -Wall -Wextra -Wshadow -Wno-missing-field-initializers)

# JUCE's headers warn a lot under -Wextra; listing their folder as a system include
# silences them without touching the warnings of our own code.
function(corvane_mark_juce_as_system target)
    get_target_property(juce_includes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
    target_include_directories(${target} SYSTEM PRIVATE ${juce_includes})
endfunction()

# Our sources get the full warning set; JUCE's module sources inside the same target do not.
function(corvane_enable_warnings_for target)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${CORVANE_WARNING_FLAGS}")
endfunction()

# Adds product sources to the shared library with warnings on.
function(corvane_add_product_sources)
    target_sources(CorvaneReverb PRIVATE ${ARGN})
    set(absolute)
    foreach(source IN LISTS ARGN)
        get_filename_component(path "${source}" ABSOLUTE)
        list(APPEND absolute "${path}")
    endforeach()
    corvane_enable_warnings_for(CorvaneReverb ${absolute})
endfunction()

# A program (test, benchmark, tool) that links the product library. JUCE keeps the
# library's module include paths and definitions private, so they are copied here the
# same way JUCE's own plug-in wrappers do it.
function(corvane_link_product target)
    target_link_libraries(${target} PRIVATE CorvaneReverb)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:CorvaneReverb,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:CorvaneReverb,COMPILE_DEFINITIONS>)
    corvane_mark_juce_as_system(${target})
    target_compile_options(${target} PRIVATE ${CORVANE_WARNING_FLAGS})
endfunction()

# A static JUCE build with the VST3 host (and on Linux the LV2 host) enabled, for the programs
# that load the built plug-in the way a DAW does (host tests, renderer). It never links the
# product library, nor a program that links the system's lilv (JUCE's LV2 host has its own).
function(corvane_add_vst3_host_library target)
    add_library(${target} STATIC)
    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_basics
            juce::juce_audio_formats
            juce::juce_audio_processors
            juce::juce_gui_basics
            juce::juce_gui_extra
        PUBLIC
            juce::juce_recommended_config_flags
            corvane_image_codecs)
    # FLAC input (the demo material) on Linux; the Windows build reads WAV and AIFF only, as
    # Debian has no FLAC library for MinGW.
    if(WIN32)
        target_compile_definitions(${target} PUBLIC JUCE_USE_FLAC=0 JUCE_PLUGINHOST_LV2=0)
    else()
        target_compile_definitions(${target} PUBLIC JUCE_USE_FLAC=1 JUCE_PLUGINHOST_LV2=1)
        target_link_libraries(${target} PUBLIC FLAC vorbisenc vorbisfile vorbis ogg)
    endif()
    target_compile_definitions(${target}
        PUBLIC
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LADSPA=0
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_USE_OGGVORBIS=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_STANDALONE_APPLICATION=1
            JUCE_MODAL_LOOPS_PERMITTED=1)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    corvane_mark_juce_as_system(${target})
endfunction()

# The image codecs and zlib behind JUCE's PNG and JPEG loaders (Debian's JUCE always uses the
# system's copies): Debian's libraries on Linux; on Windows the static builds that
# tools/build-windows.sh makes from Debian's sources under CORVANE_WINDOWS_CODECS, with the
# MinGW zlib of libz-mingw-w64-dev.
function(corvane_add_image_codecs target)
    add_library(${target} INTERFACE)
    if(WIN32)
        set(CORVANE_WINDOWS_CODECS "" CACHE PATH "Prefix holding static libpng and libjpeg for Windows")
        if(NOT EXISTS "${CORVANE_WINDOWS_CODECS}/include/png.h" OR NOT EXISTS "${CORVANE_WINDOWS_CODECS}/include/jpeglib.h")
            message(FATAL_ERROR "No libpng and libjpeg for Windows in CORVANE_WINDOWS_CODECS "
                "(\"${CORVANE_WINDOWS_CODECS}\"): build with tools/build-windows.sh")
        endif()
        target_include_directories(${target} SYSTEM INTERFACE "${CORVANE_WINDOWS_CODECS}/include")
        target_link_libraries(${target} INTERFACE
            "${CORVANE_WINDOWS_CODECS}/lib/libpng16.a" "${CORVANE_WINDOWS_CODECS}/lib/libjpeg.a" z)
    else()
        target_link_libraries(${target} INTERFACE png jpeg z)
    endif()
endfunction()

# A program outside the plug-in that prints the product's version (core/ProductInfo.h).
function(corvane_use_product_version target)
    target_compile_definitions(${target} PRIVATE "JucePlugin_VersionString=\"${PROJECT_VERSION}\"")
endfunction()

# A program that hosts the plug-in through corvane_hosted_plugin (tools/render/). The build's
# bundle is named as a path from the program's folder, so an installed program carries no path
# of the build machine: each program gets a generated source defining that path.
function(corvane_use_hosted_plugin target)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/generated/$<CONFIG>/${target}-BundleFromProgram.cpp")
    file(GENERATE OUTPUT "${source}" CONTENT "// SPDX-License-Identifier: GPL-3.0-or-later
namespace corvane::render
{
extern const char* const vst3BundleFromProgram;
const char* const vst3BundleFromProgram = \"$<PATH:RELATIVE_PATH,${CORVANE_VST3_BUNDLE},$<TARGET_FILE_DIR:${target}>>\";
}
")
    target_sources(${target} PRIVATE "${source}")
    target_link_libraries(${target} PRIVATE corvane_hosted_plugin)
    corvane_use_product_version(${target})
endfunction()
