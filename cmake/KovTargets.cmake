# Shared build settings for every target of the suite.

function(kov_settings target)
  set_property(GLOBAL APPEND PROPERTY KOV_SETTINGS_TARGETS ${target})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter
    -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Cutting a text to its fixed-size field with snprintf is deliberate.
    target_compile_options(${target} PRIVATE -Wno-format-truncation)
  else()
    # As gcc in C++: a named constant of a record layout or a bit set stays
    # although no code reads it.
    target_compile_options(${target} PRIVATE -Wno-unused-const-variable)
  endif()
  if(KOV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Build speed (CI turns these on; a developer's incremental build is faster
# without unity builds).
# KOV_UNITY: every library and program of the suite, test programs too,
# compiles as a few large units. A source whose file-static names
# clash with another's of its target is marked SKIP_UNITY_BUILD_INCLUSION in
# that target's CMakeLists.
option(KOV_UNITY "Compile the libraries and programs as unity builds" OFF)
if(KOV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
endif()
# Test programs and the test fixtures (kov_test_options) are compiled far
# more often than their own code runs long: CI builds them with these options
# after the build type's own (-O0 -g0), the libraries they test stay as built.
set(KOV_TEST_FLAGS "" CACHE STRING "Compile options added to test programs and test fixtures (CI: -O0;-g0)")
# gcc 12 reports warnings from the standard headers once they come out of a
# precompiled header (-Warray-bounds on std::string in test code at -O1 and
# -O2, which -Werror makes errors), so gcc precompiles by default only when
# the tests are compiled at -O0.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR KOV_TEST_FLAGS MATCHES "(^|;)-O0($|;)")
  option(KOV_PCH "Precompile GoogleTest's header once for every test program" ON)
else()
  option(KOV_PCH "Precompile GoogleTest's header once for every test program" OFF)
endif()
# KOV_STD_PCH: the standard headers the suite's sources include most, parsed
# once per build instead of once per compile (kov_std_pch): a library source
# spends much of its compile on them. Off in a developer's default build, so
# that it still finds a source that uses a standard header it does not include,
# and off by default for gcc's optimised builds, where it saves little: at -O2
# a compile spends most of its time optimising, and loading gcc's precompiled
# header (about 80 MB) costs nearly what parsing the headers does (CI's release
# build: it saves about a tenth of its library and program compiles, some 5%
# of its CPU; a small source compiles slower with it). Turned on there
# (-DKOV_STD_PCH=ON), it compiles all the same: gcc 12 reports -Warray-bounds
# inside std::string's operator+ once it comes out of a precompiled header (as
# with GoogleTest's header), so paperlark's init string is made without it.
set(kov_std_pch ${KOV_UNITY})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(kov_std_pch OFF)
endif()
option(KOV_STD_PCH "Precompile the common standard headers for the suite's libraries and programs" ${kov_std_pch})
set(KOV_DEBUG_INFO "full" CACHE STRING "Debug information in Debug and RelWithDebInfo builds: full, lines or none")
set_property(CACHE KOV_DEBUG_INFO PROPERTY STRINGS full lines none)
set(KOV_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld, else the compiler's own), mold, lld or default")

if(NOT KOV_DEBUG_INFO STREQUAL "full")
  set(kov_g "")
  if(KOV_DEBUG_INFO STREQUAL "lines")
    set(kov_g "-g1")
  endif()
  foreach(lang C CXX)
    foreach(cfg DEBUG RELWITHDEBINFO)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1${kov_g}\\2" CMAKE_${lang}_FLAGS_${cfg} "${CMAKE_${lang}_FLAGS_${cfg}}")
    endforeach()
  endforeach()
endif()

include(CheckLinkerFlag)
set(kov_ld "")
if(KOV_LINKER STREQUAL "auto")
  check_linker_flag(CXX "-fuse-ld=mold" KOV_HAVE_MOLD)
  if(KOV_HAVE_MOLD)
    set(kov_ld mold)
  else()
    check_linker_flag(CXX "-fuse-ld=lld" KOV_HAVE_LLD)
    if(KOV_HAVE_LLD)
      set(kov_ld lld)
    endif()
  endif()
elseif(NOT KOV_LINKER STREQUAL "default")
  set(kov_ld ${KOV_LINKER})
endif()
if(kov_ld)
  add_link_options(-fuse-ld=${kov_ld})
endif()
message(STATUS "Linker: ${kov_ld}, debug information: ${KOV_DEBUG_INFO}, unity builds: ${KOV_UNITY}, GoogleTest PCH: ${KOV_PCH}")

if(KOV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kov_test_options(<target>) -- after kov_settings, for a test program, a test
# fixture library or a program that only tests start.
function(kov_test_options target)
  set_property(GLOBAL APPEND PROPERTY KOV_TEST_OPTION_TARGETS ${target})
  if(KOV_TEST_FLAGS)
    target_compile_options(${target} PRIVATE ${KOV_TEST_FLAGS})
  endif()
endfunction()

# kov_library(NAME <target> SOURCES ... LIBS ...)  -- a shared library of the suite
function(kov_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS;PUBLIC_INCLUDE" ${ARGN})
  add_library(${A_NAME} SHARED ${A_SOURCES})
  kov_settings(${A_NAME})
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${A_PUBLIC_INCLUDE})
  if(A_LIBS)
    target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
  endif()
endfunction()

# kov_platform_linked_in(<program>) -- a program that is copied out of the
# build folder (the CUPS filter into CUPS's folder, the uninstaller into the
# installation's Windows folder) carries the platform in itself
# (kovplatform_linked) and so starts without libkovplatform.so beside it:
# the shared library that a static library of the install programs names is
# dropped (--as-needed), and the program exports the platform's functions for
# the resource library it loads by name (kov_resources PLATFORM_OF_PROGRAM).
function(kov_platform_linked_in target)
  target_link_libraries(${target} PRIVATE kovplatform_linked)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_options(${target} PRIVATE LINKER:--as-needed)
endfunction()

# kov_test_unity(<target>) -- a test program joins its sources into unity
# units like every other program. Its fixtures and helpers live in anonymous
# namespaces, which gcc reports (-Wsubobject-linkage) once a source is
# included by another; within one unit that is harmless. A source whose
# file-static names clash with another's of its program is marked
# SKIP_UNITY_BUILD_INCLUSION in its tests' CMakeLists.
function(kov_test_unity target)
  if(KOV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# kov_test(NAME <name> LABEL unit|interop|e2e SOURCES ... LIBS ... [DEPENDS ...] [TIMEOUT s])
# One GoogleTest program, registered with CTest under its label; DEPENDS are
# the targets it loads or starts at run time (built before it).
function(kov_test)
  cmake_parse_arguments(A "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(KOV_UNIT_ONLY AND NOT A_LABEL STREQUAL "unit")
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  kov_settings(${A_NAME})
  kov_test_options(${A_NAME})
  kov_test_unity(${A_NAME})
  if(NOT A_LABEL STREQUAL "e2e")
    set_property(GLOBAL APPEND PROPERTY KOV_NOT_E2E_PROGRAMS ${A_NAME})
  endif()
  set_property(GLOBAL APPEND PROPERTY KOV_${A_LABEL}_PROGRAMS ${A_NAME})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(A_DEPENDS)
    add_dependencies(${A_NAME} ${A_DEPENDS})
  endif()
  kov_gtest_pch(${A_NAME})
  add_test(NAME ${A_NAME} COMMAND ${A_NAME})
  # A test never changes the user's lingering (a service that starts
  # automatically asks loginctl for it where the user has systemd).
  set_tests_properties(${A_NAME} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "KOV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KOV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KOV_HEADLESS=1;KOV_LOGINCTL=false")
  # A run of every label starts the end-to-end tests, the long ones, first
  # (until ctest has timed a run of its own), so that none of them starts
  # last and runs alone at the end.
  if(A_LABEL STREQUAL "e2e")
    set_tests_properties(${A_NAME} PROPERTIES COST 10)
  endif()
  # End-to-end tests run side by side: each has its own installation root,
  # temporary folder, pseudo-terminals, sockets and X display, and the
  # simulated line's clock holds line time while a starved program is late.
  # A test that truly needs the machine to itself sets RUN_SERIAL in its own
  # CMake file and says why there.
endfunction()

# kov_test_groups(<program> <entry> <filter> [<entry> <filter> ...])
# Runs a GoogleTest program of kov_test as more CTest entries, each on the
# tests its filter names (positive patterns only), so that the groups of a
# long program run side by side. The program's own entry runs every test no
# group names, so a test added later is never left out.
function(kov_test_groups program)
  if(NOT TEST ${program})
    return()
  endif()
  get_test_property(${program} LABELS label)
  get_test_property(${program} TIMEOUT timeout)
  get_test_property(${program} ENVIRONMENT env)
  get_test_property(${program} COST cost)
  set(named "")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args entry filter)
    add_test(NAME ${entry} COMMAND ${program})
    set_tests_properties(${entry} PROPERTIES LABELS ${label} TIMEOUT ${timeout}
      ENVIRONMENT "${env};GTEST_FILTER=${filter}")
    if(cost)
      set_tests_properties(${entry} PROPERTIES COST ${cost})
    endif()
    list(APPEND named ${filter})
  endwhile()
  list(JOIN named ":" named)
  set_property(TEST ${program} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=*-${named}")
endfunction()

# GoogleTest's header, precompiled once (in kov_gtest_pch, a small program
# built with the same flags as the tests) and reused by every test program.
function(kov_gtest_pch target)
  if(NOT KOV_PCH)
    return()
  endif()
  if(NOT TARGET kov_gtest_pch)
    add_executable(kov_gtest_pch ${CMAKE_SOURCE_DIR}/cmake/gtest_pch.cpp)
    set_target_properties(kov_gtest_pch PROPERTIES UNITY_BUILD OFF)
    kov_settings(kov_gtest_pch)
    kov_test_options(kov_gtest_pch)
    target_link_libraries(kov_gtest_pch PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
    target_precompile_headers(kov_gtest_pch PRIVATE <gtest/gtest.h>)
    if(KOV_STD_PCH)
      # With the common standard headers (KOV_STD_PCH) as for the libraries.
      target_precompile_headers(kov_gtest_pch PRIVATE ${KOV_STD_PCH_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM kov_gtest_pch)
endfunction()

# The standard headers precompiled for the suite's libraries and programs
# (KOV_STD_PCH): once for the libraries (position-independent code) and once
# for the programs, each in a small target compiled with the same flags as
# they are (cmake/std_pch.cpp), and reused by every target of kov_settings
# that is neither a test program nor built with KOV_TEST_FLAGS (those keep
# GoogleTest's header, kov_gtest_pch, or none). Only standard headers: the
# suite's own headers stay parsed by each source that includes them, so the
# layering check and a build without the option see the same includes.
set(KOV_STD_PCH_HEADERS <algorithm> <atomic> <cctype> <cerrno> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <fstream> <functional> <map> <memory> <mutex> <set> <sstream> <string>
  <string_view> <thread> <unordered_map> <vector>)
function(kov_std_pch)
  if(NOT KOV_STD_PCH)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY KOV_SETTINGS_TARGETS)
  get_property(skip GLOBAL PROPERTY KOV_TEST_OPTION_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    # A target with its own optimisation level (the sound core's -O3) would
    # not match a header precompiled at the build's own.
    get_target_property(opts ${t} COMPILE_OPTIONS)
    if(t IN_LIST skip OR own OR reuse OR opts MATCHES "(^|;)-O")
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(donor kov_std_pch_exe)
    else()
      set(donor kov_std_pch_lib)
    endif()
    if(NOT TARGET ${donor})
      if(donor STREQUAL "kov_std_pch_exe")
        add_executable(${donor} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/std_pch.cpp)
      else()
        add_library(${donor} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/std_pch.cpp)
      endif()
      set_target_properties(${donor} PROPERTIES UNITY_BUILD OFF)
      kov_settings(${donor})
      target_precompile_headers(${donor} PRIVATE ${KOV_STD_PCH_HEADERS})
    endif()
    target_precompile_headers(${t} REUSE_FROM ${donor})
  endforeach()
endfunction()

# kov_bench(NAME <name> SOURCES ... LIBS ...)  -- a Google Benchmark program, built, never run by CI
function(kov_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT KOV_BENCH OR KOV_UNIT_ONLY)
    return()
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  kov_settings(${A_NAME})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# kov_fuzz(NAME <target> SOURCES ... LIBS ...)  -- a libFuzzer target (clang
# and -DKOV_FUZZ=ON only), run by scripts/fuzz.sh. The libraries it links,
# and the suite's libraries they link in turn, are compiled with coverage
# (kov_fuzz_coverage): libFuzzer steers by the edges it sees, and without
# them it saw only the harness's own.
function(kov_fuzz)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  add_executable(${A_NAME} ${A_SOURCES})
  target_compile_options(${A_NAME} PRIVATE ${flags})
  target_link_options(${A_NAME} PRIVATE ${flags})
  # The shared set-up of the targets (testing/fuzz/kovfuzz.h).
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/testing/fuzz)
  if(A_LIBS)
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
    set_property(GLOBAL APPEND PROPERTY KOV_FUZZ_LIBS ${A_LIBS})
  endif()
endfunction()

# The coverage of the libraries under test: the edge counters and indirect
# calls of -fsanitize=fuzzer-no-link, spelled out, since that option also
# counts as a sanitizer of the language and a source compiled with it could
# not use the standard headers precompiled without it (KOV_STD_PCH). The
# comparison functions stay calls, so that libFuzzer learns through the
# sanitizers' interceptors the texts and bytes a parser compares its input
# with. The unit tests link the same libraries, and the sanitizers' runtime
# answers the hooks with empty ones: the counters cost them nothing
# measurable, while trace-cmp (a call on every comparison) made them take
# about 1.8 times the CPU and added no coverage in a minute's run of the
# targets measured, so only the targets' own code traces its comparisons.
set(KOV_FUZZ_COVERAGE -fsanitize-coverage=inline-8bit-counters,indirect-calls,pc-table
  -fno-builtin-bcmp -fno-builtin-memcmp -fno-builtin-strncmp -fno-builtin-strcmp -fno-builtin-strncasecmp
  -fno-builtin-strcasecmp -fno-builtin-strstr -fno-builtin-strcasestr -fno-builtin-memmem)

# Called once every folder is added: the libraries of the fuzz targets, and
# every library of the suite they link, get KOV_FUZZ_COVERAGE.
function(kov_fuzz_coverage)
  get_property(todo GLOBAL PROPERTY KOV_FUZZ_LIBS)
  get_property(suite GLOBAL PROPERTY KOV_SETTINGS_TARGETS)
  set(seen "")
  while(todo)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t IN_LIST seen OR NOT TARGET ${t} OR NOT t IN_LIST suite)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(SHARED|STATIC|OBJECT|MODULE)_LIBRARY$")
      target_compile_options(${t} PRIVATE ${KOV_FUZZ_COVERAGE})
    endif()
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endforeach()
  endwhile()
  message(STATUS "Fuzz targets' libraries with coverage: ${seen}")
endfunction()

# Adds the fuzz folder beside the calling CMakeLists when fuzz targets are
# built.
macro(kov_fuzz_folder)
  if(KOV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/CMakeLists.txt)
    add_subdirectory(fuzz)
  endif()
endmacro()

# kov_interop_uses(<program> ...) -- an interop test that is no program of
# its own (a script) runs these test programs: kov_interop_ready builds them.
function(kov_interop_uses)
  set_property(GLOBAL APPEND PROPERTY KOV_interop_PROGRAMS ${ARGN})
endfunction()

# kov_e2e_ready() -- at the end of the top-level CMakeLists: the targets CI
# builds in turns instead of everything.
#   kov_e2e_ready      everything but the unit and interop test programs, so
#                      CI starts the end-to-end tests, which mostly wait,
#                      while the rest compiles;
#   kov_interop_ready  the interop test programs (and the programs their
#                      scripts run);
#   kov_unit_ready     the unit test programs, and the fuzz targets (every
#                      target fuzz_*, as scripts/fuzz.sh finds them) with the
#                      libraries they load at run time. CI builds it in the
#                      sanitizer build only.
# What a program starts or loads at run time is its add_dependencies. The
# last two are made after the deferred calls of the folders (a test added
# once every folder is), so they see every test program.
function(kov_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kov_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
function(kov_e2e_ready)
  kov_collect_targets(${CMAKE_SOURCE_DIR} targets)
  get_property(skip GLOBAL PROPERTY KOV_NOT_E2E_PROGRAMS)
  add_custom_target(kov_e2e_ready)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(out ${t} EXCLUDE_FROM_ALL)
    if(t IN_LIST skip OR type STREQUAL "INTERFACE_LIBRARY" OR out)
      continue()
    endif()
    add_dependencies(kov_e2e_ready ${t})
  endforeach()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kov_unit_interop_ready)
endfunction()
function(kov_unit_interop_ready)
  kov_std_pch()
  if(KOV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    kov_fuzz_coverage()
  endif()
  get_property(interop GLOBAL PROPERTY KOV_interop_PROGRAMS)
  add_custom_target(kov_interop_ready)
  if(interop)
    add_dependencies(kov_interop_ready ${interop})
  endif()
  get_property(unit GLOBAL PROPERTY KOV_unit_PROGRAMS)
  kov_collect_targets(${CMAKE_SOURCE_DIR} targets)
  list(FILTER targets INCLUDE REGEX "^fuzz_")
  add_custom_target(kov_unit_ready)
  add_dependencies(kov_unit_ready ${unit})
  if(targets)
    add_dependencies(kov_unit_ready ${targets} kovlang koverr)
  endif()
endfunction()
