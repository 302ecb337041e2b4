# Compiles through ccache when the machine has it (MIRAVEL_CCACHE=OFF builds without). The cache
# lives in ccache's own folder (~/.cache/ccache), and paths under the source tree are hashed
# relative to it, the build folder left out, so a fresh clone in another folder reuses what an
# earlier one compiled. Objects keep the debug information's folder of the build that first
# compiled them; debuggers find the sources by the relative paths the compiler was given.
option(MIRAVEL_CCACHE "Compile through ccache when it is installed" ON)
if(MIRAVEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(MRV_CCACHE_PROGRAM ccache)
    find_program(MRV_ENV_PROGRAM env)
    if(MRV_CCACHE_PROGRAM AND MRV_ENV_PROGRAM)
        set(CMAKE_CXX_COMPILER_LAUNCHER ${MRV_ENV_PROGRAM} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
            CCACHE_NOHASHDIR=1 ${MRV_CCACHE_PROGRAM})
    endif()
endif()
