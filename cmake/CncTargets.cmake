# Helpers that give every layer library, test and benchmark the same shape.

set(CNC_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)

# Two precompiled headers of src/, each built once and reused: Qt Core for the
# layers below the widgets (so they cannot lean on QtWidgets by accident), and
# Core with Gui and Widgets for the user interface and benchmarks (the test
# suites have one of their own, tests/support/testpch.h).
function(cnc_add_precompiled_headers)
    add_library(cnc_pch_core OBJECT ${CNC_SOURCE_ROOT}/pch/pch.cpp)
    target_link_libraries(cnc_pch_core PUBLIC Qt5::Core)
    target_precompile_headers(cnc_pch_core PRIVATE ${CNC_SOURCE_ROOT}/pch/core_pch.h)

    add_library(cnc_pch_gui OBJECT ${CNC_SOURCE_ROOT}/pch/pch.cpp)
    target_link_libraries(cnc_pch_gui PUBLIC Qt5::Core Qt5::Gui Qt5::Widgets)
    target_precompile_headers(cnc_pch_gui PRIVATE ${CNC_SOURCE_ROOT}/pch/gui_pch.h)
endfunction()

# Unity builds: the sources of a layer library are compiled a few at a time
# as one translation unit, which saves parsing the same Qt and project headers
# over and over (most of a unit's time). Names local to a file (anonymous
# namespaces, static functions) must therefore be unique within its library;
# a file that cannot join sets SKIP_UNITY_BUILD_INCLUSION. Batches stay small
# so that a change recompiles little and two cores still find work.
option(CNC_UNITY_BUILD "Compile the layer libraries in batches of sources" ON)
set(CNC_UNITY_BUILD_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

# Resource sources from rcc each define the same file-local names, so
# generated sources stay out of the batches.
function(cnc_unity_skip_generated name)
    get_target_property(sources ${name} SOURCES)
    foreach(source IN LISTS sources)
        get_source_file_property(generated ${source} GENERATED)
        if(generated OR source MATCHES "(^|/)qrc_[^/]*\\.cpp$")
            set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# cnc_add_library(<name> SOURCES ... [DEPENDS ...] [GUI])
# A library for one layer of src/, seen by others as cnc::<name>; static
# unless CNC_SHARED_LIBRARIES is on.
# GUI marks the layers that may use widgets.
function(cnc_add_library name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPENDS" ${ARGN})
    if(CNC_SHARED_LIBRARIES)
        add_library(${name} SHARED ${ARG_SOURCES})
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    add_library(cnc::${name} ALIAS ${name})
    target_include_directories(${name} PUBLIC ${CNC_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    if(CNC_UNITY_BUILD)
        set_target_properties(${name} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_MODE BATCH
            UNITY_BUILD_BATCH_SIZE ${CNC_UNITY_BUILD_BATCH_SIZE})
        # Sources a folder adds after this call are known once it is read.
        cmake_language(EVAL CODE
            "cmake_language(DEFER CALL cnc_unity_skip_generated [[${name}]])")
    endif()
    if(ARG_GUI)
        target_precompile_headers(${name} REUSE_FROM cnc_pch_gui)
    else()
        target_precompile_headers(${name} REUSE_FROM cnc_pch_core)
    endif()
endfunction()

# cnc_add_test(<name> SOURCES ... [LIBS ...] [GL])
# A Qt Test executable registered with CTest. Widget tests run on the
# offscreen platform; GL tests run under Xvfb so Mesa gives a real context.
function(cnc_add_test name)
    cmake_parse_arguments(ARG "GL" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE cnc_testsupport ${ARG_LIBS})
    target_precompile_headers(${name} REUSE_FROM cnc_testsupport)
    # A suite includes its own moc output ("tst_x.moc"). One plain moc run
    # for that file costs a fraction of the automatic moc step, which scans
    # the target's sources and compiles a file of its own for every suite.
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    set(moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(base ${source} NAME_WE)
        get_filename_component(path ${source} ABSOLUTE)
        if(NOT path MATCHES "\\.cpp$")
            continue()
        endif()
        file(STRINGS ${path} includes_moc REGEX "^#include \"${base}\\.moc\"$")
        if(includes_moc)
            qt5_generate_moc(${path} ${moc_dir}/${base}.moc TARGET ${name})
            target_sources(${name} PRIVATE ${moc_dir}/${base}.moc)
        endif()
    endforeach()
    target_include_directories(${name} PRIVATE ${moc_dir})
    if(ARG_GL)
        add_test(NAME ${name}
            COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    # Qt leaves a few hundred bytes unreleased at exit, hence no leak checks.
    set(env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
            "TSAN_OPTIONS=halt_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
    if(NOT ARG_GL)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    # Qt 5.15's watchdog restarts its five minutes only if its thread gets
    # to run between the end of one case and the start of the next; on busy
    # cores it often does not, and a case of 80 s was cut as "timed out"
    # 415 s into its suite. The suite's limit below bounds a hang instead.
    list(APPEND env "QTEST_FUNCTION_TIMEOUT=3600000")
    # A hung suite ends at its limit. On two busy cores the longer suites
    # took more than half of five minutes, so the limit is ten.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# cnc_add_benchmark(<name> SOURCES ... [LIBS ...] [GUI])
function(cnc_add_benchmark name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE Qt5::Gui Qt5::Widgets)
        target_precompile_headers(${name} REUSE_FROM cnc_pch_gui)
    else()
        target_precompile_headers(${name} REUSE_FROM cnc_pch_core)
    endif()
endfunction()
