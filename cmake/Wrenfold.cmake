# The warnings every library and the program are built with. Designated initializers leave the members they do
# not name at their defaults on purpose.
set(WF_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# One static library per source folder; every .cpp in the folder belongs to it.
function(wf_library target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE ${WF_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    wf_precompile(${target})
endfunction()

# Precompiled headers. The heavy headers that never change (the standard library, Qt, GoogleTest) are parsed
# once per kind of target: each kind has a host library that builds the header, and every target of that kind
# reuses it. A target's kind follows from what it links, so its flags and Qt module macros match its host's
# (gcc refuses a header built with other macros, and -Werror=invalid-pch makes that refusal fail the build
# rather than silently parse everything again).
option(WF_PCH "Precompile the standard library, Qt and GoogleTest headers" ON)
# clang is told of the header as gcc is, by -include alone (it finds the header's .pch beside it): the compiler
# cache then sees a path it can make relative to the source folder, where CMake's own clang flags hide it.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()

set(WF_PCH_CORE
    <algorithm> <array> <cmath> <cstdint> <cstring> <deque> <functional> <limits> <map> <memory> <optional>
    <set> <string> <unordered_map> <utility> <vector>
    <QByteArray> <QColor> <QCoreApplication> <QDate> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
    <QFont> <QHash> <QList> <QLocale> <QMetaType> <QObject> <QPointer> <QRegularExpression> <QSet> <QString>
    <QStringList> <QTimeZone> <QTimer> <QVariant> <QVariantList> <QVariantMap>)
set(WF_PCH_WIDGETS
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit>
    <QMenu> <QPainter> <QPushButton> <QTreeView> <QVBoxLayout> <QWidget>)
set(WF_PCH_TEST <gtest/gtest.h> <QTemporaryDir>)
set(WF_PCH_BENCH <benchmark/benchmark.h>)

# The test programs' own code is optimised a little, with line tables only: it is half of what the build compiles,
# and most of that was optimisation and debug information. The code it tests keeps the build type's flags.
set(WF_TEST_COMPILE_OPTIONS "$<$<CONFIG:RelWithDebInfo,Release>:-O1;-g1>")

# The hosts, one per kind: <core|widgets>[_test|_bench]. Made once, from the top folder.
function(wf_precompiled_header_hosts)
    if(NOT WF_PCH)
        return()
    endif()
    set(_empty ${PROJECT_BINARY_DIR}/pch/empty.cpp)
    file(WRITE ${_empty} "// The translation unit that builds a precompiled header.\n")
    set(_kinds core widgets)
    if(WF_BUILD_TESTS)
        list(APPEND _kinds core_test widgets_test)
    endif()
    if(WF_BUILD_BENCH AND TARGET benchmark::benchmark)
        list(APPEND _kinds core_bench widgets_bench)
    endif()
    foreach(_kind ${_kinds})
        set(_host wf_pch_${_kind})
        add_library(${_host} STATIC ${_empty})
        set(_headers ${WF_PCH_CORE})
        target_link_libraries(${_host} PUBLIC Qt6::Core Qt6::Gui)
        if(_kind MATCHES "^widgets")
            list(APPEND _headers ${WF_PCH_WIDGETS})
            target_link_libraries(${_host} PUBLIC Qt6::Widgets Qt6::PrintSupport)
        endif()
        if(_kind MATCHES "_test$")
            list(APPEND _headers ${WF_PCH_TEST})
            target_link_libraries(${_host} PUBLIC GTest::gtest)
            target_compile_options(${_host} PRIVATE ${WF_TEST_COMPILE_OPTIONS})
        elseif(_kind MATCHES "_bench$")
            list(APPEND _headers ${WF_PCH_BENCH})
            target_link_libraries(${_host} PUBLIC benchmark::benchmark)
        endif()
        target_precompile_headers(${_host} PRIVATE ${_headers})
        # Built afresh with a folder-free checksum beside it, so objects compiled against it hit the compiler
        # cache from any clone (see pch-launcher); clang must leave the build time out of it for the same reason.
        set(_cache "${CMAKE_CXX_COMPILER_LAUNCHER}")
        if(NOT _cache)
            set(_cache -)
        endif()
        set_property(TARGET ${_host} PROPERTY CXX_COMPILER_LAUNCHER
                     ${PROJECT_SOURCE_DIR}/cmake/pch-launcher ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${_cache})
        target_compile_options(${_host} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
        set_property(TARGET ${_host} PROPERTY WF_PCH_READY ON)
    endforeach()
endfunction()

# Gives a target the precompiled header of its kind. Call after its libraries are linked.
function(wf_precompile target)
    if(NOT WF_PCH)
        return()
    endif()
    # Widgets targets all carry Qt Print Support, so that their Qt macros are the widgets host's.
    get_target_property(_links ${target} LINK_LIBRARIES)
    set(_kind core)
    foreach(_link ${_links})
        if(_link MATCHES "^Qt6::Widgets$|_ui$|^wf_platform_desktop$|^wf_app$|^wf_testmain_widgets$")
            set(_kind widgets)
        endif()
    endforeach()
    if(_kind STREQUAL "widgets")
        target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::PrintSupport)
    endif()
    if("GTest::gtest" IN_LIST _links)
        string(APPEND _kind _test)
    elseif("benchmark::benchmark" IN_LIST _links)
        string(APPEND _kind _bench)
    endif()
    target_precompile_headers(${target} REUSE_FROM wf_pch_${_kind})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Werror=invalid-pch>)
endfunction()

# Test folders (below tests/) whose logic measures text or paints, and so needs a GUI application.
set(WF_GUI_TEST_FOLDERS "")

# The application a test folder's program starts: widgets for every ui folder, the program and the
# desktop platform; a GUI application for the folders above; a core application for all others, so that
# logic reaching for widgets or the screen fails its tests.
function(wf_test_application out)
    file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    if(_folder MATCHES "(^|/)ui$" OR _folder STREQUAL "app" OR _folder STREQUAL "platform/desktop")
        set(${out} widgets PARENT_SCOPE)
    elseif(_folder IN_LIST WF_GUI_TEST_FOLDERS)
        set(${out} gui PARENT_SCOPE)
    else()
        set(${out} core PARENT_SCOPE)
    endif()
endfunction()

# One test program per test folder, built from all its *_test.cpp files (one link against Qt per folder,
# not per file), named <prefix>_tests. ctest gets one entry per GoogleTest suite, named <prefix>.<Suite>,
# so a failure names its suite and ctest -j spreads the suites over the cores.
function(wf_tests prefix)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
    wf_test_application(_application)
    set(_exe ${prefix}_tests)
    add_executable(${_exe} ${_tests} ${_support})
    target_link_libraries(${_exe} PRIVATE ${ARG_DEPS} wf_testmain_${_application} wf_test_support GTest::gtest)
    target_compile_options(${_exe} PRIVATE ${WF_TEST_COMPILE_OPTIONS})
    wf_precompile(${_exe})
    # The suites are listed from the program when ctest starts, so they are never out of step with the code.
    set(_include ${CMAKE_CURRENT_BINARY_DIR}/${_exe}_suites.cmake)
    file(GENERATE OUTPUT ${_include} CONTENT
         "set(WF_TEST_PROGRAM [==[$<TARGET_FILE:${_exe}>]==])\nset(WF_TEST_PREFIX ${prefix})\nset(WF_TEST_LABEL ${_application})\ninclude([==[${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake]==])\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()
