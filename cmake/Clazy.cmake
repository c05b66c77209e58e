# clazy, the Qt-aware checker, runs inside clang while the tree compiles
# (TAVRIX_CLAZY, the "asan" preset's tree): its findings are warnings, errors
# with TAVRIX_WERROR, and the check costs no compile of its own. Qt's headers
# are system headers and are not checked; nor is the code moc and uic
# generate.
option(TAVRIX_CLAZY "Check the code with clazy while compiling (clang only)" OFF)
if(NOT TAVRIX_CLAZY)
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVRIX_CLAZY needs clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()
# The plugin must be built for the same clang: the Debian package "clazy"
# ships it for the system's clang.
find_library(TAVRIX_CLAZY_PLUGIN NAMES ClazyPlugin.so ClazyPlugin)
if(NOT TAVRIX_CLAZY_PLUGIN)
    message(FATAL_ERROR "TAVRIX_CLAZY: ClazyPlugin.so not found (scripts/install-deps installs clazy)")
endif()
# Not with precompiled headers (the suites' in tests/CMakeLists.txt): the
# plugin's checks that follow the preprocessor miss what a precompiled
# header holds, and clazy 1.11 crashes on some suites with one.
set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)

# The checks: clazy's levels 0 and 1 (what it finds with certainty or nearly)
# less the four below, and a few of the other levels' that fit this code.
set(TAVRIX_CLAZY_CHECKS
    level0
    level1
    # Left out: qstring-ref asks for QString::midRef() and the like, which
    # Qt 6 does not have; the code builds with both.
    no-qstring-ref
    # Left out: lambda-in-connect warns of a lambda capturing locals by
    # reference even when the connection's context object is itself a local
    # of the same scope and ends with them (tavrixctl's event loop waiting
    # for its readers' jobs, ReaderCommand::runJobs).
    no-lambda-in-connect
    # Left out: use-static-qregularexpression also asks for a static
    # expression where the pattern comes from a test's data row (tst_startup).
    no-use-static-qregularexpression
    # Left out: qproperty-without-notify. NOTIFY serves QML bindings; the
    # program has no QML, and its one property (QMaterialIcon::base) is
    # written and read from C++ only.
    no-qproperty-without-notify
    # Level 2: SIGNAL()/SLOT() strings, which the compiler cannot check.
    old-style-connect
    # Level 2 and manual checks that catch mistakes rather than style: a
    # virtual call in a constructor, an assertion whose side effect vanishes
    # in a release build, hashing a char pointer, a property whose accessors
    # disagree with its type, a QString passed to printf-like varargs, a
    # signal returning a value, slots on a QThread (they run in the thread
    # that owns it), tr() of a non-literal (lupdate never sees it) and a flag
    # enumerator that is not a single bit.
    virtual-call-ctor
    assert-with-side-effects
    qhash-with-char-pointer-key
    qproperty-type-mismatch
    qstring-varargs
    signal-with-return-value
    thread-with-slots
    tr-non-literal
    unexpected-flag-enumerator-value)
# Not taken, for their false positives or sheer number on this code:
# detaching-member (flags first() and begin() on lists the code means to
# change), ifndef-define-typo (fires inside Qt's own headers),
# base-class-event (QHexLineEdit::event() refuses input-method events and the
# middle-click paste on purpose by returning false), reserve-candidates,
# function-args-by-ref/by-value, copyable-polymorphic, rule-of-three,
# unneeded-cast, use-chrono-in-qtimer, container-inside-loop,
# isempty-vs-count, returning-void-expression, qstring-allocations and
# qt4-qstring-from-array (style or speed hints, some by the dozen), and
# missing-qobject-macro and
# ctor-missing-parent-argument (helpers that have no signals and no parent by
# design).
list(JOIN TAVRIX_CLAZY_CHECKS "," TAVRIX_CLAZY_CHECK_LIST)
# The plugin reads the files to leave alone from its environment: moc's,
# uic's and rcc's output, in each target's <target>_autogen folder of the
# tree (uic of Qt 5 writes the form's connections with SIGNAL() and SLOT()).
# Matched by the folder's name: ccache hands the compiler paths relative to
# its base directory.
list(APPEND TAVRIX_COMPILE_ENV "CLAZY_IGNORE_DIRS=.*_autogen/.*")
add_compile_options(
    "SHELL:-Xclang -load -Xclang ${TAVRIX_CLAZY_PLUGIN}"
    "SHELL:-Xclang -add-plugin -Xclang clazy"
    "SHELL:-Xclang -plugin-arg-clazy -Xclang ${TAVRIX_CLAZY_CHECK_LIST}")
message(STATUS "clazy checks: ${TAVRIX_CLAZY_CHECK_LIST}")
