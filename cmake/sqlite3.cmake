# SQLite as the target SQLite::SQLite3, for Firefox's places.sqlite. Natively Debian's libsqlite3
# (on Windows MSYS2's, linked statically like the rest); in a cross build SQLite made from
# Debian's own source package (cmake/debian-sqlite3.sh) and linked in, so that the Windows
# programs still need no DLL beyond the system's.
if(NOT CMAKE_CROSSCOMPILING)
    find_package(SQLite3 REQUIRED)
    # The tests open the databases too.
    set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_GLOBAL TRUE)
    return()
endif()
set(debian_sqlite3_dir ${VOSTRANE_TREES_DIR}/debian-sqlite3)
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/debian-sqlite3.sh ${debian_sqlite3_dir}
                RESULT_VARIABLE debian_sqlite3_made)
if(NOT debian_sqlite3_made EQUAL 0)
    message(FATAL_ERROR "SQLite could not be made from Debian's source package")
endif()
add_library(vostrane_sqlite3 STATIC ${debian_sqlite3_dir}/sqlite3.c)
target_include_directories(vostrane_sqlite3 SYSTEM PUBLIC ${debian_sqlite3_dir})
# Nothing here loads extensions; SQLite's own warnings are not ours to fix.
target_compile_definitions(vostrane_sqlite3 PRIVATE SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(vostrane_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS vostrane_sqlite3)
