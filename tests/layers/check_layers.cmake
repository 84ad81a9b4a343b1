# Fails when a layer includes a header of a layer above it (cmake -DORV_SOURCE_DIR=<top> -P).
#
# Data flows one way: host -> component -> jobs -> modes -> outside and the document and engine
# code. jobs/ holds both the state and helpers the modes share and the drivers above the modes;
# only the frame job, which chooses a mode, includes a mode's header, and no mode includes a
# driver's header or the other mode's.

# Folders each layer may include from, besides its own.
set(allowed_platform "")
set(allowed_outside platform)
set(allowed_html platform outside)
set(allowed_engines platform outside)
set(allowed_jobs platform outside)
set(allowed_quick platform outside jobs)
set(allowed_structured platform outside jobs)
set(allowed_component platform outside jobs)
set(allowed_host platform outside html engines)

# Files of jobs/ that drive a mode and so may include its header.
set(mode_drivers jobs/frame_job.cpp)
# Headers of jobs/ that sit above the modes.
set(driver_headers jobs/frame_job.h jobs/page_run.h)

set(faults "")
foreach(layer platform outside html engines jobs quick structured component host)
  file(GLOB_RECURSE sources RELATIVE ${ORV_SOURCE_DIR} ${ORV_SOURCE_DIR}/${layer}/*.h ${ORV_SOURCE_DIR}/${layer}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${ORV_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+" folder "${header}")
      if(header STREQUAL folder OR folder STREQUAL layer)
        continue()
      endif()
      list(FIND allowed_${layer} ${folder} at)
      set(ok FALSE)
      if(NOT at EQUAL -1)
        set(ok TRUE)
      elseif(layer STREQUAL "jobs" AND (folder STREQUAL "quick" OR folder STREQUAL "structured"))
        list(FIND mode_drivers ${source} driver)
        if(NOT driver EQUAL -1)
          set(ok TRUE)
        endif()
      endif()
      if(ok AND (layer STREQUAL "quick" OR layer STREQUAL "structured"))
        list(FIND driver_headers ${header} above)
        if(NOT above EQUAL -1)
          set(ok FALSE)
        endif()
      endif()
      if(NOT ok)
        list(APPEND faults "${source} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
