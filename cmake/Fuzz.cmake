# libFuzzer targets over the plain code that reads what a reader sends (HID
# replies, AT lines, version texts), over the code-point list, the display
# names and the settings file. Clang only. The targets link their own
# instrumented copy of the core sources, so tavrixcore and everything built on
# it stay as they are.
option(TAVRIX_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(NOT TAVRIX_FUZZ)
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "TAVRIX_FUZZ needs clang (configure with CC=clang CXX=clang++); "
                    "no fuzz targets are built")
    return()
endif()

# Optimised in a Debug tree too (the sanitizer tree of the presets builds the
# targets for scripts/test): unoptimised, a few seconds' run tries a fraction
# of the inputs.
set(TAVRIX_FUZZ_FLAGS
    -fsanitize=address,undefined
    -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer
    -g
    $<$<CONFIG:Debug>:-O1>)

# The plain code the targets read: the core (display names among it), the
# protocol codecs and the code-point list, as the folders' libraries list them.
set(TAVRIX_FUZZ_CODE)
foreach(library tavrixcore tavrixprotocol)
    get_target_property(dir ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    foreach(source IN LISTS sources)
        list(APPEND TAVRIX_FUZZ_CODE ${dir}/${source})
    endforeach()
endforeach()
list(APPEND TAVRIX_FUZZ_CODE
    ${CMAKE_SOURCE_DIR}/icons/codepointlist.cpp)
add_library(tavrixcore_fuzz STATIC ${TAVRIX_FUZZ_CODE})
set_target_properties(tavrixcore_fuzz PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_include_directories(tavrixcore_fuzz PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(tavrixcore_fuzz PRIVATE -fsanitize=fuzzer-no-link ${TAVRIX_FUZZ_FLAGS})
target_link_libraries(tavrixcore_fuzz PUBLIC Qt::Core)

# One executable per fuzz/fuzz_*.cpp, named after the file, in build/.../fuzz.
add_custom_target(fuzzers)
file(GLOB TAVRIX_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp)
foreach(source IN LISTS TAVRIX_FUZZ_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    set_target_properties(${name} PROPERTIES
        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${TAVRIX_FUZZ_FLAGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE tavrixcore_fuzz)
    add_dependencies(fuzzers ${name})
endforeach()
