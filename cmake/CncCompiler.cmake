# Compiler settings shared by every target: warnings, ccache and sanitizers.

# Signals and slots are spelled Q_SIGNALS/Q_SLOTS/Q_EMIT so that names such as
# Executable::signals() stay free for the code.
add_compile_definitions(QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)
add_compile_options(-Wall -Wextra -Wno-unknown-pragmas)
option(CNC_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
if(CNC_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Precompiled headers only hit the cache with these sloppiness settings.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        ${CCACHE_PROGRAM})
endif()

# address: AddressSanitizer with UndefinedBehaviorSanitizer, for the whole suite.
# thread: ThreadSanitizer, for the suites of code that runs on several threads
# (Qt itself is not instrumented, so it reports races inside Qt elsewhere).
if(CNC_SANITIZE STREQUAL "address")
    set(CNC_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    # The suites' own code is compiled without the undefined-behaviour checks,
    # which take about half of a suite's compile time; the code under test
    # keeps them, and every suite still links their run-time library.
    set(CNC_TEST_COMPILE_OPTIONS -fno-sanitize=undefined)
elseif(CNC_SANITIZE STREQUAL "thread")
    # No optimisation: this build runs only a few small suites, and -O1 made
    # it a third slower.
    set(CNC_SANITIZER_FLAGS -fsanitize=thread)
elseif(CNC_SANITIZE)
    message(FATAL_ERROR "CNC_SANITIZE must be empty, address or thread")
endif()
if(CNC_SANITIZER_FLAGS)
    add_compile_options(${CNC_SANITIZER_FLAGS})
    add_link_options(${CNC_SANITIZER_FLAGS})
    # Line tables are all a sanitizer report needs to name files and lines;
    # full debug information made every object, precompiled header and link
    # several times larger.
    option(CNC_FULL_DEBUG_INFO "Full debug information in sanitizer builds" OFF)
    if(NOT CNC_FULL_DEBUG_INFO)
        add_compile_options(-g1)
    endif()
endif()

# lld, when installed, links a test executable in a fraction of the time the
# default linker takes, and a build links over a hundred of them.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld CNC_HAVE_LLD)
if(CNC_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
