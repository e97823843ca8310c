# simdjson as the target simdjson::simdjson, for the Chromium family's bookmarks files. Natively
# Debian's libsimdjson; in a cross build its single-file form (simdjson.h, simdjson.cpp) from
# Debian's own source package (cmake/debian-simdjson.sh), compiled in, so that the Windows
# programs still need no DLL beyond the system's.
if(TARGET simdjson::simdjson)
    return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
    find_package(simdjson REQUIRED)
    set_target_properties(simdjson::simdjson PROPERTIES IMPORTED_GLOBAL TRUE)
    return()
endif()
set(debian_simdjson_dir ${VOSTRANE_TREES_DIR}/debian-simdjson)
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/debian-simdjson.sh ${debian_simdjson_dir}
                RESULT_VARIABLE debian_simdjson_made)
if(NOT debian_simdjson_made EQUAL 0)
    message(FATAL_ERROR "simdjson could not be taken from Debian's source package")
endif()
add_library(vostrane_simdjson STATIC ${debian_simdjson_dir}/simdjson.cpp)
target_include_directories(vostrane_simdjson SYSTEM PUBLIC ${debian_simdjson_dir})
# simdjson's own warnings are not ours to fix.
target_compile_options(vostrane_simdjson PRIVATE -w)
add_library(simdjson::simdjson ALIAS vostrane_simdjson)
