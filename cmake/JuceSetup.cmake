# JUCE set-up shared by every target: Debian's codec libraries, warnings, and one
# static JUCE library for the engine, the host and the tests.

# Debian strips JUCE's bundled codecs; link the system ones.
pkg_check_modules(JUCE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg zlib)
target_link_libraries(juce_audio_formats INTERFACE PkgConfig::JUCE_CODECS)
target_link_libraries(juce_core INTERFACE PkgConfig::JUCE_CODECS)

add_library(marovane_warnings INTERFACE)
target_link_libraries(marovane_warnings INTERFACE juce::juce_recommended_warning_flags)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 reports false positives in juce_ListenerList.h
    target_compile_options(marovane_warnings INTERFACE -Wno-dangling-pointer)
endif()

set(MAROVANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# One JUCE build for the engine, the host and the tests (the plug-in compiles its own,
# with its plug-in settings).
add_library(marovane_juce STATIC)
target_link_libraries(marovane_juce
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures
        juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
        juce::juce_audio_basics juce::juce_audio_formats juce::juce_audio_processors
        juce::juce_opengl
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(marovane_juce
    PUBLIC
        ${MAROVANE_JUCE_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
    INTERFACE
        $<TARGET_PROPERTY:marovane_juce,COMPILE_DEFINITIONS>)
target_include_directories(marovane_juce INTERFACE $<TARGET_PROPERTY:marovane_juce,INCLUDE_DIRECTORIES>)
set_target_properties(marovane_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# A build without GUI modules (juce_core, juce_audio_basics) for the tests of shared/.
add_library(marovane_juce_core STATIC)
target_link_libraries(marovane_juce_core PRIVATE juce::juce_core juce::juce_audio_basics PUBLIC juce::juce_recommended_config_flags)
target_compile_definitions(marovane_juce_core
    PUBLIC JUCE_USE_CURL=0 JUCE_STANDALONE_APPLICATION=1
    INTERFACE $<TARGET_PROPERTY:marovane_juce_core,COMPILE_DEFINITIONS>)
target_include_directories(marovane_juce_core INTERFACE $<TARGET_PROPERTY:marovane_juce_core,INCLUDE_DIRECTORIES>)
