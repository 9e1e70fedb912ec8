# Run by ctest as it starts (a directory's TEST_INCLUDE_FILES): adds one entry per GoogleTest test of the
# program WF_TEST_PROGRAM (each instance of a parameterized test too), named WF_TEST_PREFIX.<Suite>.<Test> and
# labelled WF_TEST_LABEL, so that a long suite is cut into entries that each stay far from ctest's bound and
# spread over the cores. The program lists its own tests, so none is ever left out. A program that is missing or
# cannot list its tests becomes one entry that runs it whole, so the failure shows in the run.
set(_environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
set(_tests "")
set(_listed FALSE)
if(EXISTS "${WF_TEST_PROGRAM}")
    set(ENV{QT_QPA_PLATFORM} offscreen)
    set(ENV{LC_ALL} C.UTF-8)
    execute_process(COMMAND "${WF_TEST_PROGRAM}" --gtest_list_tests OUTPUT_VARIABLE _out
                    RESULT_VARIABLE _result ERROR_QUIET TIMEOUT 120)
    if(_result EQUAL 0)
        set(_listed TRUE)
        string(REPLACE ";" "\\;" _out "${_out}")
        string(REPLACE "\n" ";" _lines "${_out}")
        set(_suite "")
        foreach(_line IN LISTS _lines)
            # A suite line starts in the first column and ends in "." (a typed suite adds "  # TypeParam = ...");
            # a test line is indented (a parameterized one adds "  # GetParam() = ...").
            if(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
                set(_suite "${CMAKE_MATCH_1}")
            elseif(_suite AND _line MATCHES "^  ([^ ]+)")
                list(APPEND _tests "${_suite}.${CMAKE_MATCH_1}")
            endif()
        endforeach()
    endif()
endif()

if(NOT _listed)
    add_test("${WF_TEST_PREFIX}" "${WF_TEST_PROGRAM}" --gtest_brief=1)
    set_tests_properties("${WF_TEST_PREFIX}" PROPERTIES ENVIRONMENT "${_environment}" LABELS "${WF_TEST_LABEL}")
    return()
endif()

list(REMOVE_DUPLICATES _tests)
foreach(_test IN LISTS _tests)
    set(_name "${WF_TEST_PREFIX}.${_test}")
    add_test("${_name}" "${WF_TEST_PROGRAM}" "--gtest_filter=${_test}" --gtest_brief=1)
    set_tests_properties("${_name}" PROPERTIES ENVIRONMENT "${_environment}" LABELS "${WF_TEST_LABEL}")
endforeach()
