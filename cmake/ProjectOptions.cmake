# One INTERFACE target carries the warning flags and the sanitizer switch, so every library,
# test and benchmark is built the same way.
option(SCRIVLO_WERROR "Treat compiler warnings as errors" OFF)
option(SCRIVLO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(scrivlo_options INTERFACE)
target_compile_options(scrivlo_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(scrivlo_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)
if(SCRIVLO_WERROR)
    target_compile_options(scrivlo_options INTERFACE -Werror)
endif()
if(SCRIVLO_SANITIZE)
    target_compile_options(scrivlo_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(scrivlo_options INTERFACE -fsanitize=address,undefined)
endif()
