# Runs corvane-compare --instructions twice (COMPARE, short counted runs) and fails unless both
# print every row of ours with the same non-zero count: our audio path must do the same work on
# every run, whatever the other threads do.
foreach(run 1 2)
    execute_process(COMMAND "${COMPARE}" --instructions --seconds 0.1
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "corvane-compare --instructions failed (${status}):\n${errors}")
    endif()
    # Rows of ours: "kind block Corvane Type ... count ...", without the peers' ratios.
    string(REGEX MATCHALL "\n[a-z]+ +[0-9]+  Corvane [A-Za-z]+( \\(LV2\\))? +[0-9.]+" rows "\n${output}")
    list(LENGTH rows count)
    if(count LESS 16)
        message(FATAL_ERROR "expected 16 rows of ours (4 types, VST3 and LV2, 2 blocks), got ${count}:\n${output}")
    endif()
    foreach(row IN LISTS rows)
        if(row MATCHES " 0\\.0$")
            message(FATAL_ERROR "a row counted nothing:${row}")
        endif()
    endforeach()
    set(table_${run} "${rows}")
    message("run ${run}:${rows}")
endforeach()
if(NOT table_1 STREQUAL table_2)
    message(FATAL_ERROR "the counts of our rows differ between two runs")
endif()
