# Targets of the project. Sources are listed by directory; a new file in one of
# the globbed directories is picked up at the next configure.

# Plain code: no widget, no serial port, no hidapi. Fuzz targets and the
# simulator use it directly.
set(TAVRIX_CORE_SOURCES
    protocol/firmwareversion.cpp
    protocol/hidreport.cpp
    protocol/atprotocol.cpp
    protocol/readerconfig.cpp
    protocol/settingsfile.cpp
    protocol/fieldvalues.cpp
    protocol/backup.cpp
    protocol/readerid.cpp
    icons/codepointlist.cpp
)
add_library(tavrixcore STATIC ${TAVRIX_CORE_SOURCES})
target_include_directories(tavrixcore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavrixcore PUBLIC Qt::Core)

# The simulated reader (firmware model, both wire personalities, faults).
file(GLOB TAVRIX_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
add_library(tavrixsim STATIC ${TAVRIX_SIM_SOURCES})
target_link_libraries(tavrixsim PUBLIC tavrixcore Qt::Core Qt::SerialPort util)

# The reader engine: listing, opening and supervising a reader and the Read,
# Write and Upgrade sequences over both transports. No widgets: the window and
# the command line both stand on it.
file(GLOB TAVRIX_ENGINE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/device/*.cpp ${CMAKE_SOURCE_DIR}/device/*.h
    ${CMAKE_SOURCE_DIR}/protocol/*.cpp ${CMAKE_SOURCE_DIR}/protocol/*.h)
foreach(core IN LISTS TAVRIX_CORE_SOURCES)
    list(REMOVE_ITEM TAVRIX_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/${core})
endforeach()
add_library(tavrixengine STATIC ${TAVRIX_ENGINE_SOURCES})
target_link_libraries(tavrixengine PUBLIC tavrixcore Qt::Core Qt::SerialPort PkgConfig::HIDAPI)

# What the window and tavrixctl share beyond the engine, without widgets: the
# --simulate / --port options and the advice when a reader cannot be opened.
set(TAVRIX_SHARED_APP_SOURCES
    app/readeroptions.cpp
    app/readeroptions.h
    app/connectionhint.cpp
    app/connectionhint.h
)
add_library(tavrixappshared STATIC ${TAVRIX_SHARED_APP_SOURCES})
target_link_libraries(tavrixappshared PUBLIC tavrixcore tavrixsim Qt::Core)

# Everything else of the program except main(): the window and the start-up.
file(GLOB TAVRIX_APP_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/app/*.cpp
    ${CMAKE_SOURCE_DIR}/icons/*.cpp
    ${CMAKE_SOURCE_DIR}/ui/*.cpp
    ${CMAKE_SOURCE_DIR}/ui/*.ui)
list(REMOVE_ITEM TAVRIX_APP_SOURCES ${CMAKE_SOURCE_DIR}/app/main.cpp)
foreach(core IN LISTS TAVRIX_CORE_SOURCES TAVRIX_SHARED_APP_SOURCES)
    list(REMOVE_ITEM TAVRIX_APP_SOURCES ${CMAKE_SOURCE_DIR}/${core})
endforeach()
file(GLOB TAVRIX_APP_HEADERS CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/icons/*.h ${CMAKE_SOURCE_DIR}/ui/*.h)
foreach(shared IN LISTS TAVRIX_SHARED_APP_SOURCES)
    list(REMOVE_ITEM TAVRIX_APP_HEADERS ${CMAKE_SOURCE_DIR}/${shared})
endforeach()
add_library(tavrixapp STATIC ${TAVRIX_APP_SOURCES} ${TAVRIX_APP_HEADERS})
set_target_properties(tavrixapp PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/ui)
target_include_directories(tavrixapp PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/ui)
target_link_libraries(tavrixapp PUBLIC tavrixappshared tavrixengine tavrixcore tavrixsim
    Qt::Widgets Qt::SerialPort Qt::DBus)

include(cmake/Resources.cmake)

add_executable(tavrixcfg app/main.cpp)
target_link_libraries(tavrixcfg PRIVATE tavrixapp tavrix_resources)
if(WIN32)
    target_sources(tavrixcfg PRIVATE resources/tavrixcfg.rc)
    set_target_properties(tavrixcfg PROPERTIES WIN32_EXECUTABLE ON)
endif()

# tavrixctl: the command line tool. Its logic is a library of its own, so the
# tests run it in process; it links no widgets and needs no display.
file(GLOB TAVRIX_CTL_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/ctl/*.cpp ${CMAKE_SOURCE_DIR}/ctl/*.h)
list(REMOVE_ITEM TAVRIX_CTL_SOURCES ${CMAKE_SOURCE_DIR}/ctl/main.cpp)
add_library(tavrixctlcore STATIC ${TAVRIX_CTL_SOURCES})
target_link_libraries(tavrixctlcore PUBLIC tavrixappshared tavrixengine tavrixsim tavrixcore
    Qt::Core Qt::SerialPort)

add_executable(tavrixctl ctl/main.cpp)
target_link_libraries(tavrixctl PRIVATE tavrixctlcore)

file(GLOB TAVRIX_SIM_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/tool/*.cpp)
add_executable(tavrix-sim ${TAVRIX_SIM_TOOL_SOURCES})
target_link_libraries(tavrix-sim PRIVATE tavrixsim)

add_custom_target(lupdate
    COMMAND Qt::lupdate -locations none -no-obsolete
            ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/device
            ${CMAKE_SOURCE_DIR}/protocol
            -ts ${CMAKE_SOURCE_DIR}/resources/lang/tavrixcfg_ru.ts
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Updating resources/lang/tavrixcfg_ru.ts from the sources"
    VERBATIM)

if(TAVRIX_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests)
endif()
