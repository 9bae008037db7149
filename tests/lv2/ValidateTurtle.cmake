# Runs sord_validate over the LV2 schemas (the vocabulary bundles under SCHEMAS, as lv2-dev
# installs them, not the plug-ins beside them) and the bundle's Turtle files; fails on any
# error or warning it prints.
file(GLOB manifests "${SCHEMAS}/*.lv2/manifest.ttl")
set(schemas)
foreach(manifest IN LISTS manifests)
    # A vocabulary bundle's manifest declares it as an LV2 schema class or an ontology.
    file(STRINGS "${manifest}" declarations REGEX "lv2:Spec[a-z]+|owl:Ontology")
    if(declarations)
        get_filename_component(folder "${manifest}" DIRECTORY)
        file(GLOB files "${folder}/*.ttl")
        list(APPEND schemas ${files})
    endif()
endforeach()
file(GLOB bundle_files "${BUNDLE}/*.ttl")
if(NOT schemas OR NOT bundle_files)
    message(FATAL_ERROR "no LV2 schemas in ${SCHEMAS} (install lv2-dev) or no Turtle files in ${BUNDLE}")
endif()
execute_process(COMMAND "${SORD_VALIDATE}" ${schemas} ${bundle_files}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0 OR output MATCHES "(^|\n)(error|warning):")
    message(FATAL_ERROR "sord_validate found problems in ${BUNDLE}")
endif()
