# Resources are compiled into an object library that each executable links
# directly, so their static registration is never dropped by the linker.

set(TAVRIX_ICONFONT_DIR /usr/share/fonts/truetype/material-design-icons-iconfont)
set(TAVRIX_ICONFONT_SCSS /usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss)
set(TAVRIX_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${TAVRIX_GEN_DIR})

add_custom_command(OUTPUT ${TAVRIX_GEN_DIR}/codepoints
    COMMAND ${CMAKE_COMMAND} -DSCSS=${TAVRIX_ICONFONT_SCSS} -DOUT=${TAVRIX_GEN_DIR}/codepoints
            -P ${CMAKE_SOURCE_DIR}/cmake/GenerateCodepoints.cmake
    DEPENDS ${TAVRIX_ICONFONT_SCSS} ${CMAKE_SOURCE_DIR}/cmake/GenerateCodepoints.cmake
    COMMENT "Generating the icon code-point list")
configure_file(${CMAKE_SOURCE_DIR}/resources/iconfont.qrc.in ${TAVRIX_GEN_DIR}/iconfont.qrc @ONLY)

qt_add_translation(TAVRIX_QM_FILES ${CMAKE_SOURCE_DIR}/resources/lang/tavrixcfg_ru.ts)
configure_file(${CMAKE_SOURCE_DIR}/resources/lang.qrc.in ${TAVRIX_GEN_DIR}/lang.qrc @ONLY)

set(TAVRIX_QRC_FILES
    ${TAVRIX_GEN_DIR}/iconfont.qrc
    ${TAVRIX_GEN_DIR}/lang.qrc
    ${CMAKE_SOURCE_DIR}/resources/tavrixcfg.qrc)
set_source_files_properties(${TAVRIX_QRC_FILES} PROPERTIES AUTORCC_OPTIONS "-no-compress")
# The generated qrc files name generated inputs; make rcc wait for them.
set_source_files_properties(${TAVRIX_GEN_DIR}/iconfont.qrc PROPERTIES
    OBJECT_DEPENDS ${TAVRIX_GEN_DIR}/codepoints)
add_custom_target(tavrix_generated DEPENDS ${TAVRIX_GEN_DIR}/codepoints ${TAVRIX_QM_FILES})
add_library(tavrix_resources OBJECT ${TAVRIX_QRC_FILES})
add_dependencies(tavrix_resources tavrix_generated)
target_link_libraries(tavrix_resources PRIVATE Qt::Core)
