# Lays out the CLAP form in a folder CLAP hosts search: Marovane2.clap, and beside it the
# engine and the links it loads libVLC through (see marovane_place_vlc_files).
#   cmake -DFROM=<folder of the built Marovane2.clap> -DTO=<CLAP folder> -P InstallClap.cmake
if(NOT FROM OR NOT TO)
    message(FATAL_ERROR "InstallClap.cmake: want -DFROM=<folder> -DTO=<folder>")
endif()

set(files Marovane2.clap MarovaneEngine libvlccore.9 libvlc.5)

# What earlier layouts put there goes too: their "plugins" link led a host's recursive
# scan into every one of libVLC's modules.
set(earlier libvlccore.so.9 libvlc.so.5 plugins)

file(MAKE_DIRECTORY "${TO}")

foreach(name IN LISTS files earlier)
    # A link is removed, never followed.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E rm -rf "${TO}/${name}")
endforeach()

foreach(name IN LISTS files)
    if(NOT EXISTS "${FROM}/${name}")
        message(FATAL_ERROR "InstallClap.cmake: ${FROM}/${name} is missing")
    endif()
endforeach()

execute_process(COMMAND cp -a ${files} "${TO}/" WORKING_DIRECTORY "${FROM}" RESULT_VARIABLE copied)

if(NOT copied EQUAL 0)
    message(FATAL_ERROR "InstallClap.cmake: copying into ${TO} failed")
endif()
