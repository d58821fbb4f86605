# Form files: a source named *_Apple.cpp (or listed in MAROVANE_APPLE_ONLY) belongs only
# to the apple form, a source named *_Vlc.cpp only to the vlc form.
#   marovane_form_sources(<list variable>) keeps the sources of the form being built.
function(marovane_form_sources var)
    set(kept)
    foreach(source ${${var}})
        get_filename_component(name ${source} NAME_WE)
        set(form "")
        if(name MATCHES "_Vlc$")
            set(form vlc)
        elseif(name MATCHES "_Apple$" OR name IN_LIST MAROVANE_APPLE_ONLY)
            set(form apple)
        endif()
        if(form STREQUAL "" OR form STREQUAL MAROVANE_FORM)
            list(APPEND kept ${source})
        endif()
    endforeach()
    set(${var} ${kept} PARENT_SCOPE)
endfunction()

# Files of the apple form whose names say only which platform service they stand in for.
set(MAROVANE_APPLE_ONLY EngineLocation_Linux KeepProcessResponsive_Linux)

# The form's name as it ends form file names: Apple or Vlc.
if(MAROVANE_FORM STREQUAL "vlc")
    set(MAROVANE_FORM_NAME Vlc)
else()
    set(MAROVANE_FORM_NAME Apple)
endif()
