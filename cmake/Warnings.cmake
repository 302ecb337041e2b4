# Project-wide compile flags: warnings everywhere, optional sanitizers.
function(mrv_target_defaults target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /utf-8)
        if(MIRAVEL_WERROR)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        # Designated initialisers leave members at their defaults on purpose.
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                                 -Wno-missing-field-initializers)
        if(MIRAVEL_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

if(MIRAVEL_SANITIZE)
    list(JOIN MIRAVEL_SANITIZE "," _mrv_san)
    add_compile_options(-fsanitize=${_mrv_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    # GCC's flow analysis sees through sanitizer instrumentation badly and flags the standard
    # library's own code (std::regex, std::function) as maybe-uninitialized.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
    add_link_options(-fsanitize=${_mrv_san})
endif()

if(MIRAVEL_FUZZ)
    # Coverage feedback for libFuzzer from every library the fuzz targets link; the targets
    # themselves link the fuzzer's driver.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The optimised cross build for Windows meets GCC 12's flow-analysis false alarms inside the
# standard library (std::optional, std::string concatenation); the Linux debug build keeps
# checking our own code for them.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
endif()
