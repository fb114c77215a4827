# Linux build defaults that hold whoever builds the program and wherever:
# hardened, and byte-for-byte the same from any folder at any time.

# Debug information names folders relative to the tree, not where it was unpacked.
# The last map given is tried first, so the build folder's comes after the source's.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

# An optimised build with debug information unless another is asked for:
# FORTIFY needs the optimiser.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "The build type" FORCE)
endif()

# Hardening: position-independent executable, stack protector, fortified libc
# calls where the compiler optimises, and relocations read-only after start-up.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -fstack-clash-protection)
if(NOT PRIMI_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)

# Qt lives in the system's library folders: no run path in the installed program.
set(CMAKE_SKIP_INSTALL_RPATH ON)
