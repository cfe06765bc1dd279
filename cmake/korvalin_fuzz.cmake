# The fuzz build: every library is compiled with the sanitizers and with
# libFuzzer's coverage hooks, so that coverage of the project's own code
# guides the fuzzer; the targets under fuzz/ link libFuzzer itself.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR
    "KORVALIN_FUZZ needs clang with libFuzzer (found ${CMAKE_CXX_COMPILER_ID}). "
    "Configure with CC=clang CXX=clang++, or run `make fuzz`.")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
