// The engine suites' precompiled header is built with this library, which
// has no code of its own (tests/CMakeLists.txt).
