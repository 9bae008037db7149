# Runs sord_validate over the LV2 schemas and the bundle's Turtle files; fails on any error
# or warning it prints.
file(GLOB_RECURSE schemas "${SCHEMAS}/*.ttl")
file(GLOB bundle_files "${BUNDLE}/*.ttl")
if(NOT bundle_files)
    message(FATAL_ERROR "no Turtle files in ${BUNDLE}")
endif()
execute_process(COMMAND "${SORD_VALIDATE}" ${schemas} ${bundle_files}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0 OR output MATCHES "error|warning")
    message(FATAL_ERROR "sord_validate found problems in ${BUNDLE}")
endif()
