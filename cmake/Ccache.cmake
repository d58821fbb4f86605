# Use ccache when it is installed. JUCE uses __DATE__/__TIME__, so the sloppiness
# settings are needed for good hit rates; base dir and no dir hash let clones in other
# folders share the cache.
find_program(MAROVANE_CCACHE ccache)
if(MAROVANE_CCACHE)
    set(launcher "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=1"
        "${MAROVANE_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
