# One static library per source folder; every .cpp in the folder belongs to it.
function(wf_library target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# Test folders (below tests/) whose logic measures text or paints, and so needs a GUI application.
set(WF_GUI_TEST_FOLDERS "")

# The application a test folder's programs start: widgets for every ui folder, the program and the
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

# One test program per *_test.cpp file, so a broken test file never hides the others.
function(wf_tests prefix)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
    wf_test_application(_application)
    foreach(_file ${_tests})
        get_filename_component(_name ${_file} NAME_WE)
        set(_exe ${prefix}_${_name})
        add_executable(${_exe} ${_file} ${_support})
        target_link_libraries(${_exe} PRIVATE ${ARG_DEPS} wf_testmain_${_application} wf_test_support GTest::gtest)
        target_compile_definitions(${_exe} PRIVATE WF_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
        # One ctest entry per program: each program starts an application once, not once per case.
        add_test(NAME ${_exe} COMMAND ${_exe} --gtest_brief=1)
        set_tests_properties(${_exe} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
                                                LABELS ${_application})
    endforeach()
endfunction()
