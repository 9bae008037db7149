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

# A static JUCE build with the VST3 host enabled, for the programs that load the built
# plug-in the way a DAW does (host tests, renderer). It never links the product library.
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
            FLAC vorbisenc vorbisfile vorbis ogg png jpeg z)
    target_compile_definitions(${target}
        PUBLIC
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LADSPA=0
            JUCE_PLUGINHOST_LV2=0
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_USE_FLAC=1
            JUCE_USE_OGGVORBIS=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_STANDALONE_APPLICATION=1
            JUCE_MODAL_LOOPS_PERMITTED=1)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    corvane_mark_juce_as_system(${target})
endfunction()
