# Builds the SQLite amalgamation as the static library quillan_sqlite.
# The tarball is checked against its known sha256 and refused on mismatch.
set(_sqlite_sha256 f6b50b0c103392af32a8be15b2b9d25959de9a00a70c3979128aafeaa5338b3f)
if(NOT EXISTS "${QUILLAN_SQLITE_TARBALL}")
  message(FATAL_ERROR "SQLite tarball not found: ${QUILLAN_SQLITE_TARBALL} (run scripts/fetch-sqlite)")
endif()
file(SHA256 "${QUILLAN_SQLITE_TARBALL}" _sqlite_got)
if(NOT _sqlite_got STREQUAL _sqlite_sha256)
  message(FATAL_ERROR "SQLite tarball sha256 mismatch: ${_sqlite_got}")
endif()
set(_sqlite_dir "${CMAKE_BINARY_DIR}/_deps/sqlite")
if(NOT EXISTS "${_sqlite_dir}/sqlite-autoconf-3520000/sqlite3.c")
  file(ARCHIVE_EXTRACT INPUT "${QUILLAN_SQLITE_TARBALL}" DESTINATION "${_sqlite_dir}"
       PATTERNS "sqlite-autoconf-3520000/sqlite3.c" "sqlite-autoconf-3520000/sqlite3.h"
                "sqlite-autoconf-3520000/sqlite3ext.h")
endif()
set(_sqlite_src "${_sqlite_dir}/sqlite-autoconf-3520000")
add_library(quillan_sqlite STATIC "${_sqlite_src}/sqlite3.c")
target_include_directories(quillan_sqlite SYSTEM BEFORE PUBLIC "${_sqlite_src}")
target_compile_definitions(quillan_sqlite PUBLIC
  SQLITE_MAX_VARIABLE_NUMBER=5000000
  SQLITE_ENABLE_RTREE=1
  SQLITE_THREADSAFE=1)
# No memory statistics: nothing reads them, and keeping them takes a process-wide mutex
# at every allocation of the engine (statements, list expansions, temporary b-trees).
target_compile_definitions(quillan_sqlite PRIVATE SQLITE_OMIT_LOAD_EXTENSION=1 SQLITE_DEFAULT_MEMSTATUS=0)
# Always optimised and never instrumented: it is not our code.
target_compile_options(quillan_sqlite PRIVATE -O2 -w)
target_link_libraries(quillan_sqlite PUBLIC Threads::Threads m)
