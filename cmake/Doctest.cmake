# The toolkit-free tests' framework: doctest, header-only, from the system.
# Its header is copied into the build folder so that the cross build includes
# it alone, not the host's other headers beside it.
find_file(DOCTEST_HEADER doctest/doctest.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT DOCTEST_HEADER)
    message(FATAL_ERROR "The tests need doctest: install the package doctest-dev, or configure with -DBUILD_TESTING=OFF")
endif()
configure_file(${DOCTEST_HEADER} ${CMAKE_BINARY_DIR}/doctest/doctest/doctest.h COPYONLY)
add_library(doctest INTERFACE)
target_include_directories(doctest SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/doctest)
# The Windows build's compiler has the win32 thread model, without std::mutex.
if(WIN32)
    target_compile_definitions(doctest INTERFACE DOCTEST_CONFIG_NO_MULTITHREADING)
endif()
