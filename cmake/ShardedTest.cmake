# mrv_add_sharded_test(<name> <shards> COMMAND <command...> LABELS <labels...> TIMEOUT <seconds>
#                      [ENVIRONMENT <var=value...>])
# Adds a GoogleTest program as <shards> test entries, <name>.1 to <name>.<shards>, each running
# its share of the cases in a process of its own, so that one long program does not hold the
# suite back when CTest runs tests in parallel. Each entry names its run in MRV_APP_RUN, for
# programs that keep per-run files.
function(mrv_add_sharded_test name shards)
    cmake_parse_arguments(arg "" "TIMEOUT" "COMMAND;ENVIRONMENT;LABELS" ${ARGN})
    foreach(index RANGE 1 ${shards})
        math(EXPR shard "${index} - 1")
        add_test(NAME ${name}.${index} COMMAND ${arg_COMMAND})
        set_tests_properties(${name}.${index} PROPERTIES LABELS "${arg_LABELS}"
            TIMEOUT ${arg_TIMEOUT} ENVIRONMENT
            "${arg_ENVIRONMENT};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};MRV_APP_RUN=${name}.${index}")
    endforeach()
endfunction()
