# Installation layout (GNUInstallDirs) and the Debian package (CPack).
#   cmake --install <build> --prefix /usr
#   cpack --config <build>/CPackConfig.cmake      -> tavrixcfg_<version>_<arch>.deb

include(GNUInstallDirs)

# udev reads rules from <prefix>/lib/udev/rules.d: /usr/lib/udev/rules.d on
# Debian. Not CMAKE_INSTALL_LIBDIR, which carries the multiarch triplet there.
set(TAVRIX_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Directory for the udev rule, relative to the installation prefix")

# systemd reads system units from <prefix>/lib/systemd/system as well.
set(TAVRIX_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Directory for the systemd unit, relative to the installation prefix")

set(TAVRIX_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(TAVRIX_ICON_SIZES 16 24 32 48 64 96 128 192 256)

install(TARGETS tavrixcfg tavrix-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The station's sound player, loaded with its first sound (ui/CMakeLists.txt).
install(TARGETS tavrixsound LIBRARY DESTINATION ${TAVRIX_SOUND_MODULE_DIR})
# The command-line tool, when the build has it.
set(TAVRIX_PROGRAMS tavrixcfg tavrix-sim)
if(TARGET tavrixctl)
    install(TARGETS tavrixctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND TAVRIX_PROGRAMS tavrixctl)
    # tavrixctl watch apply /etc/tavrix/golden.json as a service; the package
    # does not enable it.
    install(FILES ${TAVRIX_PACKAGING_DIR}/tavrixctl-watch.service DESTINATION ${TAVRIX_SYSTEMD_UNIT_DIR})
endif()
# scripts/check-package reads which programs the package should hold from here.
set(TAVRIX_PACKAGED_PROGRAMS "${TAVRIX_PROGRAMS}" CACHE INTERNAL
    "Programs the package installs in the binary directory")

install(FILES ${TAVRIX_PACKAGING_DIR}/tavrixcfg.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TAVRIX_PACKAGING_DIR}/com.quentara.TAVRIXCfg.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The PNG sizes come from the same SVG as resources/tavrixcfg.ico (scripts/make-icon).
foreach(size IN LISTS TAVRIX_ICON_SIZES)
    install(FILES ${TAVRIX_PACKAGING_DIR}/icons/${size}x${size}/tavrixcfg.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/tavrixcfg-icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME tavrixcfg.svg)

install(FILES ${TAVRIX_PACKAGING_DIR}/70-tavrixcfg.rules DESTINATION ${TAVRIX_UDEV_RULES_DIR})

# Notice of the embedded icon font; also the package's copyright file.
install(FILES ${TAVRIX_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages and the changelog, compressed as Debian installs them (-n: no
# name or time stamp, so the package is reproducible).
find_program(TAVRIX_GZIP gzip)
if(NOT TAVRIX_GZIP)
    message(FATAL_ERROR "gzip is needed to compress the manual pages and the changelog")
endif()
# tavrix_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed, built with the tree.
function(tavrix_gzip source output)
    get_filename_component(dir ${output} DIRECTORY)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${TAVRIX_GZIP} -9 -n -c ${source} > ${output}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
endfunction()
set(TAVRIX_MAN_PAGES)
foreach(page tavrixcfg.1 tavrix-sim.1 tavrixctl.1)
    tavrix_gzip(${TAVRIX_PACKAGING_DIR}/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
    list(APPEND TAVRIX_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
# The Debian changelog; a native package installs it as changelog.gz.
set(TAVRIX_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
tavrix_gzip(${TAVRIX_PACKAGING_DIR}/changelog ${TAVRIX_CHANGELOG})
add_custom_target(tavrix_compressed_docs ALL DEPENDS ${TAVRIX_MAN_PAGES} ${TAVRIX_CHANGELOG})
install(FILES ${TAVRIX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TAVRIX_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# bash completion for tavrixctl, where bash-completion loads it on demand.
install(FILES ${TAVRIX_PACKAGING_DIR}/tavrixctl.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tavrixctl)

# The Ansible collection quentara.tavrix, built by ansible-galaxy from ansible/
# and installed where Ansible looks for collections without configuration.
file(STRINGS ${CMAKE_SOURCE_DIR}/ansible/galaxy.yml TAVRIX_COLLECTION_VERSION REGEX "^version:")
string(REGEX REPLACE "^version: *" "" TAVRIX_COLLECTION_VERSION "${TAVRIX_COLLECTION_VERSION}")
if(NOT TAVRIX_COLLECTION_VERSION STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "ansible/galaxy.yml has the version ${TAVRIX_COLLECTION_VERSION}, "
                        "the program ${PROJECT_VERSION}: they go together")
endif()
find_program(TAVRIX_ANSIBLE_GALAXY ansible-galaxy)
if(NOT TAVRIX_ANSIBLE_GALAXY)
    message(FATAL_ERROR "ansible-galaxy (Debian package ansible-core, see scripts/install-deps) "
                        "is needed to build the Ansible collection")
endif()
file(GLOB_RECURSE TAVRIX_COLLECTION_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/ansible/*.py ${CMAKE_SOURCE_DIR}/ansible/*.yml
    ${CMAKE_SOURCE_DIR}/ansible/*.md ${CMAKE_SOURCE_DIR}/ansible/LICENSE)
set(TAVRIX_COLLECTION_DIR ${CMAKE_BINARY_DIR}/ansible)
set(TAVRIX_COLLECTION_TREE ${TAVRIX_COLLECTION_DIR}/collections/ansible_collections/quentara/tavrix)
set(TAVRIX_COLLECTION_TARBALL
    ${TAVRIX_COLLECTION_DIR}/quentara-tavrix-${TAVRIX_COLLECTION_VERSION}.tar.gz)
add_custom_command(OUTPUT ${TAVRIX_COLLECTION_TARBALL} ${TAVRIX_COLLECTION_DIR}/unpacked.stamp
    COMMAND ${CMAKE_COMMAND} -E env ANSIBLE_HOME=${TAVRIX_COLLECTION_DIR}/home
            ANSIBLE_NOCOLOR=1
            ${TAVRIX_ANSIBLE_GALAXY} collection build --force
            --output-path ${TAVRIX_COLLECTION_DIR} ${CMAKE_SOURCE_DIR}/ansible
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TAVRIX_COLLECTION_TREE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVRIX_COLLECTION_TREE}
    COMMAND ${CMAKE_COMMAND} -E chdir ${TAVRIX_COLLECTION_TREE}
            ${CMAKE_COMMAND} -E tar xzf ${TAVRIX_COLLECTION_TARBALL}
    COMMAND ${CMAKE_COMMAND} -E touch ${TAVRIX_COLLECTION_DIR}/unpacked.stamp
    DEPENDS ${TAVRIX_COLLECTION_SOURCES}
    COMMENT "Building the Ansible collection quentara.tavrix"
    VERBATIM)
add_custom_target(tavrix_ansible_collection ALL
    DEPENDS ${TAVRIX_COLLECTION_TARBALL} ${TAVRIX_COLLECTION_DIR}/unpacked.stamp)
install(DIRECTORY ${TAVRIX_COLLECTION_DIR}/collections/ansible_collections
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ansible/collections)

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrixcfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quentara LLC")
set(CPACK_PACKAGE_CONTACT "Quentara LLC <support@quentara.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility for TAVRIX USB RFID readers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "TAVRIX Config lists the TAVRIX RFID readers (125 kHz EM, 13.56 MHz\n"
    "Mifare and NTAG) that are plugged in, opens one over USB HID or over its\n"
    "CDC virtual serial port, reads its settings (indicators, RF front ends,\n"
    "gain, scanning, host interface, card keys, output format) into a form,\n"
    "writes the edited settings back, and can put the reader into its\n"
    "firmware-upgrade mode. A udev rule gives the user at the seat access to\n"
    "the readers. tavrix-sim serves a simulated reader on a pseudo-terminal.")
if(TARGET tavrixctl)
    string(APPEND CPACK_PACKAGE_DESCRIPTION "\n"
        "tavrixctl reads, changes, compares and restores the settings from the\n"
        "command line, without a display, for one reader or many at once; the\n"
        "Ansible collection quentara.tavrix runs it from playbooks.")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies (Qt, hidapi, libudev) come from dpkg-shlibdeps; Qt's own Russian texts are
# loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TAVRIX_QT_MAJOR STREQUAL "6")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qttranslations5-l10n")
endif()
# The Ansible collection needs ansible-core, which most users of the package
# do without.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ansible-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# Builds the package in a tree of its own and checks it; slow (a Release build).
# The package is built with Qt 5 whatever this tree uses (scripts/check-package
# configures its tree with the defaults), so a Qt 6 tree leaves the test to the
# Qt 5 one rather than build and check the same package twice.
if(TAVRIX_BUILD_TESTS AND NOT TAVRIX_SANITIZE AND TAVRIX_QT_MAJOR STREQUAL "5")
    enable_testing()
    add_test(NAME package
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-package ${CMAKE_BINARY_DIR}/package-check)
    set_tests_properties(package PROPERTIES TIMEOUT 3600 RUN_SERIAL ON LABELS package)
endif()
