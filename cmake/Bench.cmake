# Benchmark drivers (scripts/bench runs them). Built with everything else in
# the trees that want them (TAVRIX_BUILD_BENCH), so they keep compiling as the
# program changes.
if(NOT TAVRIX_BUILD_BENCH)
    return()
endif()

add_library(tavrixbenchprobe STATIC ${CMAKE_SOURCE_DIR}/bench/probe.cpp ${CMAKE_SOURCE_DIR}/bench/probe.h)
target_include_directories(tavrixbenchprobe PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavrixbenchprobe PUBLIC Qt::Widgets)

# The program's start-up with the probe hooked in.
add_executable(tavrix-bench-startup ${CMAKE_SOURCE_DIR}/bench/startup.cpp)
target_link_libraries(tavrix-bench-startup PRIVATE tavrixapp tavrix_resources tavrixbenchprobe)

# A bare QMainWindow with a QTabWidget under the same probe.
add_executable(tavrix-bench-baseline ${CMAKE_SOURCE_DIR}/bench/baseline.cpp)
target_link_libraries(tavrix-bench-baseline PRIVATE tavrixbenchprobe)

# Read and Write sequences of the real window against the simulated reader.
add_executable(tavrix-bench-exchange ${CMAKE_SOURCE_DIR}/bench/exchange.cpp)
target_link_libraries(tavrix-bench-exchange PRIVATE tavrixapp tavrix_resources)

# What the watch and station drivers share: simulated readers and apply on one.
add_library(tavrixbenchsim STATIC ${CMAKE_SOURCE_DIR}/bench/simapply.cpp
                                  ${CMAKE_SOURCE_DIR}/bench/simapply.h)
target_include_directories(tavrixbenchsim PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavrixbenchsim PUBLIC tavrixctlcore)

# tavrixctl watch against tavrixctl apply, in process, on simulated readers.
add_executable(tavrix-bench-watch ${CMAKE_SOURCE_DIR}/bench/watch.cpp)
target_link_libraries(tavrix-bench-watch PRIVATE tavrixbenchsim)

# The station window against tavrixctl apply, and its memory after many readers.
add_executable(tavrix-bench-station ${CMAKE_SOURCE_DIR}/bench/station.cpp)
target_link_libraries(tavrix-bench-station PRIVATE tavrixapp tavrixbenchsim tavrix_resources)

# The engine and the window on the program's own hidapi binding, linked with
# the stand-in for libhidapi over simulated readers (sim/hidapistandin.h): what
# a reader costs at rest, closing while a read waits, unplugging.
add_executable(tavrix-bench-hidapi ${CMAKE_SOURCE_DIR}/bench/hidapi.cpp)
target_link_libraries(tavrix-bench-hidapi PRIVATE tavrixengine tavrixhidapistandin)
add_executable(tavrix-bench-startup-hidapi ${CMAKE_SOURCE_DIR}/bench/hidapistartup.cpp)
target_link_libraries(tavrix-bench-startup-hidapi
    PRIVATE tavrixapp tavrix_resources tavrixbenchprobe tavrixhidapistandin)
set_target_properties(tavrix-bench-hidapi tavrix-bench-startup-hidapi
    PROPERTIES TAVRIX_HIDAPI_STANDIN ON)
